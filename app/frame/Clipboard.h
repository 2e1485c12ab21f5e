#pragma once

#include <QString>

#include "Exception.h"

class QPlainTextEdit;

// The clipboard could not be taken: another program holds it.
class EClipboardError : public Exception {
 public:
  EClipboardError() : Exception(QStringLiteral("クリップボードを開くことができません")) {}
};

// The system clipboard as the commands use it: text in, text out, emptied. Every operation
// throws EClipboardError when the clipboard cannot be used.
class TClipboardService {
 public:
  virtual ~TClipboardService() = default;
  // Replaces everything the clipboard holds with the text.
  virtual void SetText(const QString& text) = 0;
  virtual void Clear() = 0;
};

// The application's clipboard (QGuiApplication::clipboard()).
class TQtClipboard : public TClipboardService {
 public:
  void SetText(const QString& text) override;
  void Clear() override;
};

// Inserts the text at the editor's caret by way of the clipboard, as if the user pasted it (what
// a paste does is in ClipboardText.h): the text goes on the clipboard, the editor's own paste
// takes it from there, and the clipboard is emptied. The editor pastes from the system clipboard,
// so the service must write through to it. If the text cannot be put on the clipboard, nothing is
// inserted; if the clipboard cannot be emptied, the text stays both in the editor and on the
// clipboard.
void PasteThroughClipboard(TClipboardService& clipboard, QPlainTextEdit& editor,
                           const QString& text);
