#pragma once

#include <QStringView>
#include <functional>

class QTextDocument;

// Calls `line` with each of the document's hard lines, in order (HardLineCutter's rule; a
// line separator inside a block, Shift+Enter, is a break as a block's end is). The lines are read
// straight from the document's storage: a line is copied only where editing left it in more than
// one piece. A view is valid during its call.
void ForEachHardLine(const QTextDocument& document,
                     const std::function<void(QStringView line)>& line);
