#pragma once

#include <QStringView>
#include <functional>

class QTextDocument;

// Calls `line` with each of the document's hard lines, in order: every line break ends one,
// whether it separates blocks or is a line separator inside a block (Shift+Enter), and a last
// empty line is not one, so an empty document has none and text ending in a line break has as
// many as it has breaks. The lines are read straight from the document's storage: a line is
// copied only where editing left it in more than one piece. A view is valid during its call.
void ForEachHardLine(const QTextDocument& document,
                     const std::function<void(QStringView line)>& line);
