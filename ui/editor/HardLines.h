#pragma once

#include <QStringView>
#include <functional>

class QTextDocument;

// Calls `line` with each of the document's hard lines, in order (HardLineCutter's rule; a
// line separator inside a block, Shift+Enter, is a break as a block's end is). The lines are read
// as QtInternals::ForEachPiece reads the text: where the build uses Qt's internals, straight from
// the document's storage, a line copied only where editing left it in more than one piece; else
// each block's text. A view is valid during its call.
void ForEachHardLine(const QTextDocument& document,
                     const std::function<void(QStringView line)>& line);
