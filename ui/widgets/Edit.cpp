#include "Edit.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QStyleHints>

#include "ClipboardText.h"

namespace {

// A menu entry's caption as Qt writes it, with its shortcut where the desktop shows them.
QString Caption(const QString& text, QKeySequence::StandardKey key) {
  if (!QGuiApplication::styleHints()->showShortcutsInContextMenus()) return text;
  return text + u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
}

}  // namespace

TEdit::TEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent) {}

void TEdit::keyPressEvent(QKeyEvent* event) {
  if (!event->matches(QKeySequence::Paste) || isReadOnly()) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  event->accept();
  // On X11, Ctrl+Shift+Insert pastes the selection, as in Qt's own boxes.
  const bool selection = QGuiApplication::clipboard()->supportsSelection() &&
                         event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                         event->key() == Qt::Key_Insert;
  InsertPasted(ReadClipboardText(selection ? QClipboard::Selection : QClipboard::Clipboard));
}

// The middle button pastes the selection at the caret that its press placed, keeping what was
// selected in the box.
void TEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::MiddleButton || isReadOnly() ||
      !QGuiApplication::clipboard()->supportsSelection()) {
    QLineEdit::mouseReleaseEvent(event);
    return;
  }
  event->accept();
  const QString text = ReadClipboardText(QClipboard::Selection);
  if (text.isEmpty()) return;
  deselect();
  InsertPasted(text);
}

// Qt's own menu asks the clipboard for its text while it is made, and its paste asks again; this
// one has the same entries, and its paste inserts the text read for the menu.
void TEdit::contextMenuEvent(QContextMenuEvent* event) {
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const bool editable = !isReadOnly();
  const bool selected = hasSelectedText() && echoMode() == QLineEdit::Normal;
  if (editable) {
    menu->addAction(Caption(QLineEdit::tr("&Undo"), QKeySequence::Undo), this, &QLineEdit::undo)
        ->setEnabled(isUndoAvailable());
    menu->addAction(Caption(QLineEdit::tr("&Redo"), QKeySequence::Redo), this, &QLineEdit::redo)
        ->setEnabled(isRedoAvailable());
    menu->addSeparator();
    menu->addAction(Caption(QLineEdit::tr("Cu&t"), QKeySequence::Cut), this, &QLineEdit::cut)
        ->setEnabled(selected);
  }
  menu->addAction(Caption(QLineEdit::tr("&Copy"), QKeySequence::Copy), this, &QLineEdit::copy)
      ->setEnabled(selected);
  if (editable) {
    const QString pasted = ReadClipboardText(QClipboard::Clipboard);
    menu->addAction(Caption(QLineEdit::tr("&Paste"), QKeySequence::Paste), this,
                    [this, pasted] { InsertPasted(pasted); })
        ->setEnabled(!pasted.isEmpty());
    menu->addAction(QLineEdit::tr("Delete"), this, &QLineEdit::del)->setEnabled(hasSelectedText());
  }
  menu->addSeparator();
  menu->addAction(Caption(QLineEdit::tr("Select All"), QKeySequence::SelectAll), this,
                  &QLineEdit::selectAll)
      ->setEnabled(!text().isEmpty() && selectedText() != text());
  menu->popup(event->globalPos());
}

void TEdit::InsertPasted(const QString& text) {
  if (text.isEmpty() || isReadOnly()) return;
  EndUndoStep();
  insert(text);
  EndUndoStep();
}

// A paste is an undo step of its own, as in Qt's paste, where insert() alone would join the
// typing around it. A move of the caret is what ends a step, so it steps aside and back; a
// selection ends one anyway when it is replaced.
void TEdit::EndUndoStep() {
  if (text().isEmpty() || hasSelectedText()) return;
  const int at = cursorPosition();
  setCursorPosition(at > 0 ? at - 1 : at + 1);
  setCursorPosition(at);
}
