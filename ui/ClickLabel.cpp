#include "ClickLabel.h"

#include <QMouseEvent>

#include "Accessibility.h"

TClickLabel::TClickLabel(QWidget* parent) : QLabel(parent) {
  InstallAccessibleInterfaces();
  setCursor(Qt::PointingHandCursor);
}

void TClickLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
  QLabel::mousePressEvent(event);
}

// A click is a press and a release of the left button on the label, as for a button.
void TClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  if (event->button() == Qt::LeftButton) pressed_ = false;
  QLabel::mouseReleaseEvent(event);
  if (click) emit clicked();
}

void TClickLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  emit entered();
}

void TClickLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  emit left();
}

// The second press of a double click is not another click: a double click is one click.
void TClickLabel::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
