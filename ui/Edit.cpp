#include "Edit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

TEdit::TEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent) {}

// Ctrl+V and Shift+Insert. The middle button inserts without deselecting anything, and the
// context menu offers no paste without text, so this is the one path to guard.
void TEdit::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste) && !isReadOnly() &&
      QGuiApplication::clipboard()->text().isEmpty()) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}
