#include "HardLines.h"

#include <QtGui/private/qtextdocument_p.h>
#include <QString>
#include <QTextDocument>

// Asking each block for its text looks the block up twice in the document's tree and copies
// it: for a long document that is most of the time a page takes. The document's storage is
// read here instead, its pieces in order. That storage is Qt's own, not its public interface:
// the package is tied to the exact Qt version it was built with.
void ForEachHardLine(const QTextDocument& document,
                     const std::function<void(QStringView line)>& line) {
  const QTextDocumentPrivate* storage = QTextDocumentPrivate::get(&document);
  const QString buffer = storage->buffer();
  // Every block ends with a separator, the last one too: the document's last character.
  const qsizetype lastBreak = storage->length() - 1;
  qsizetype position = 0;
  QString joined;  // a line met in more than one piece, so far
  bool joining = false;
  for (auto it = storage->begin(); it != storage->end(); ++it) {
    const QTextFragmentData* fragment = it.value();
    const QStringView piece(buffer.constData() + fragment->stringPosition,
                            qsizetype(fragment->size_array[0]));
    qsizetype start = 0;
    for (qsizetype i = 0; i < piece.size(); ++i) {
      // U+2028 and U+2029, the line and the paragraph separator, differ in the last bit alone.
      if ((piece[i].unicode() | 1) != QChar::ParagraphSeparator) continue;
      const QStringView rest = piece.sliced(start, i - start);
      if (joining) {  // never empty
        joined.append(rest);
        line(joined);
        joined.clear();
        joining = false;
      } else if (!(position + i == lastBreak && rest.isEmpty())) {
        line(rest);
      }
      start = i + 1;
    }
    if (start < piece.size()) {
      joined.append(piece.sliced(start));
      joining = true;
    }
    position += piece.size();
  }
  if (joining) line(joined);  // never so: the document ends with a separator
}
