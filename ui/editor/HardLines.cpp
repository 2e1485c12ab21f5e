#include "HardLines.h"

#include <QTextDocument>

#include "HardLineCutter.h"
#include "QtInternals.h"

// The document's text, piece by piece as its storage holds it where the build may read it
// (asking each block for its text looks the block up and copies it, most of a page's time for a
// long document), cut into lines.
void ForEachHardLine(const QTextDocument& document,
                     const std::function<void(QStringView line)>& line) {
  HardLineCutter cutter(HardLineCutter::Breaks::Separators, line);
  // Every block ends with a separator, the last one too: the document's last character, which
  // ends no line.
  QtInternals::ForEachPiece(document, 0, document.characterCount() - 1,
                            [&](QStringView piece) { cutter.Feed(piece); });
  cutter.Finish();
}
