#include "HardLines.h"

#include <QtGui/private/qtextdocument_p.h>
#include <QString>
#include <QTextDocument>
#include <algorithm>

#include "HardLineCutter.h"

// Asking each block for its text looks the block up twice in the document's tree and copies
// it: for a long document that is most of the time a page takes. The document's storage is
// read here instead, its pieces in order. That storage is Qt's own, not its public interface:
// the package is tied to the exact Qt version it was built with.
void ForEachHardLine(const QTextDocument& document,
                     const std::function<void(QStringView line)>& line) {
  const QTextDocumentPrivate* storage = QTextDocumentPrivate::get(&document);
  const QString buffer = storage->buffer();
  // Every block ends with a separator, the last one too: the document's last character, which
  // ends no line.
  const qsizetype end = storage->length() - 1;
  HardLineCutter cutter(HardLineCutter::Breaks::Separators, line);
  qsizetype position = 0;
  for (auto it = storage->begin(); it != storage->end() && position < end; ++it) {
    const QTextFragmentData* fragment = it.value();
    const qsizetype size = std::min(qsizetype(fragment->size_array[0]), end - position);
    cutter.Feed(QStringView(buffer.constData() + fragment->stringPosition, size));
    position += size;
  }
  cutter.Finish();
}
