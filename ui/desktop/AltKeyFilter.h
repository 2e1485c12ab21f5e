#pragma once

#include <QObject>

// Alt with a key that types a character types nothing, in any box: Alt belongs to shortcuts,
// never to text. A dialog's own mnemonics still work, being matched before the key reaches a
// box. Ctrl+Alt is left alone: some platforms report AltGr, which types characters, that way.
class TAltKeyFilter : public QObject {
  Q_OBJECT

 public:
  // Installs the rule for the whole application, once.
  static void Install();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using QObject::QObject;
};
