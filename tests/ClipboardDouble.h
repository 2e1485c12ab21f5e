#pragma once

#include "Clipboard.h"

// The real clipboard, failing at a chosen operation as if another program held it open. It
// writes through to the system clipboard, so the editor's own paste sees what it put there.
class TFailingClipboard : public TClipboardService {
 public:
  enum class Step { None, SetText, Clear };
  Step FailAt = Step::None;

  void SetText(const QString& text) override {
    Fail(Step::SetText);
    real_.SetText(text);
  }
  void Clear() override {
    Fail(Step::Clear);
    real_.Clear();
  }

 private:
  void Fail(Step step) const {
    if (FailAt == step) throw EClipboardError();
  }
  TQtClipboard real_;
};
