#include "Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>

void TQtClipboard::SetText(const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(text);
  // Qt only warns when another program keeps the clipboard; reading back shows whether the text
  // is really there, so that a paste never inserts what the clipboard held before.
  if (clipboard->text() != text) throw EClipboardError();
}

void TQtClipboard::Clear() { QGuiApplication::clipboard()->clear(); }

void PasteThroughClipboard(TClipboardService& clipboard, QPlainTextEdit& editor,
                           const QString& text) {
  clipboard.SetText(text);
  editor.paste();
  clipboard.Clear();
}
