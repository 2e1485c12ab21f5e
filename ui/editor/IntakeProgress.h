#pragma once

#include <QFrame>

class QAbstractScrollArea;
class QLabel;
class QProgressBar;

// What the editor shows while a big text goes in: what is being done and how far it is, over
// the lower middle of the text area, as desktop programs show a long piece of work.
class TIntakeProgress : public QFrame {
  Q_OBJECT

 public:
  explicit TIntakeProgress(QAbstractScrollArea& editor);

  // Shown (or moved along) with `caption` and the share done, 0 to 1; below 0: how much is left
  // is not known, and the bar only shows that work goes on.
  void Show(const QString& caption, double done);

 private:
  QAbstractScrollArea& editor_;
  QLabel* caption_;
  QProgressBar* bar_;
};
