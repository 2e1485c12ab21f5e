#include "Memo.h"

#include <QMimeData>
#include <QTextCursor>

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {}

// Every way of pasting (the editor's paste, Ctrl+V, Shift+Insert, the middle button, the context
// menu) ends here. Qt's own insertion looks at the data's first format without checking that
// there is one, and an X11 clipboard that nobody owns, or whose owner does not answer, has none:
// so the data is only ever asked for its text.
bool TMemo::canInsertFromMimeData(const QMimeData* source) const {
  return source && source->hasText();
}

void TMemo::insertFromMimeData(const QMimeData* source) {
  if (!source || !source->hasText()) return;
  InsertText(source->text());
}

void TMemo::InsertText(const QString& text) {
  if (text.isEmpty() || isReadOnly()) return;
  QTextCursor cursor = textCursor();
  cursor.beginEditBlock();
  cursor.insertText(text);
  cursor.endEditBlock();
  setTextCursor(cursor);
  ensureCursorVisible();
}
