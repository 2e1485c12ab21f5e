/*
 * A panel with a caption and a bar, laid over the editor and hidden until Show is called. Each
 * call updates both, but the panel is measured and placed only when it is not already visible.
 */
#include "IntakeProgress.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

TIntakeProgress::TIntakeProgress(QAbstractScrollArea& editor)
    : QFrame(&editor), editor_(editor), caption_(new QLabel), bar_(new QProgressBar) {
  setObjectName(QStringLiteral("IntakeProgress"));
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  bar_->setRange(0, 1000);
  bar_->setTextVisible(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(caption_);
  layout->addWidget(bar_);
  hide();
}

void TIntakeProgress::Show(const QString& caption, double done) {
  if (caption_->text() != caption) caption_->setText(caption);
  if (done < 0) {
    // An empty range from 0 to 0 turns the bar into a busy indicator.
    bar_->setRange(0, 0);
  } else {
    bar_->setRange(0, 1000);
    // A share of 0.25 gives 250, and one above 1 stays at 1000.
    bar_->setValue(int(std::clamp(done, 0.0, 1.0) * 1000));
  }
  if (isVisible()) return;
  const QRect area = editor_.viewport()->geometry();
  const int width = std::min(area.width() - 16, 360);
  const QSize size(std::max(width, 0), sizeHint().height());
  // In an area 800 wide the panel is 360 wide and starts 220 from the left.
  move(area.left() + (area.width() - size.width()) / 2,
       area.top() + std::max(0, area.height() * 2 / 3 - size.height() / 2));
  resize(size);
  raise();
  show();
}
