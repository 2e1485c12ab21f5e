#pragma once

#include <QByteArrayView>
#include <QString>

// Decodes Shift_JIS exactly as browsers do, errors included (U+FFFD; an ASCII byte after a lead
// byte is kept). The page is checked against it: what it gives back is what the reader sees.
QString DecodeShiftJis(QByteArrayView bytes);
// The same, appended to `out`.
void AppendShiftJis(QString& out, QByteArrayView bytes);
