#include "ClickLabel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "Accessibility.h"

TClickLabel::TClickLabel(QWidget* parent) : QLabel(parent) {
  InstallAccessibleInterfaces();
  setCursor(Qt::PointingHandCursor);
}

void TClickLabel::SetCaption(const QString& caption) {
  QString read;
  read.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    read += caption[i];
  }
  marked_ = read == caption ? QString() : caption;
  setTextFormat(Qt::PlainText);
  setText(read);
}

// The underlined letter is drawn as Qt draws a menu's, always shown: a rich-text caption would
// cost the window a text document and its layout at start-up.
void TClickLabel::paintEvent(QPaintEvent* event) {
  if (marked_.isEmpty()) return QLabel::paintEvent(event);
  QPainter painter(this);
  drawFrame(&painter);
  QStyleOption option;
  option.initFrom(this);
  const int flags = int(QStyle::visualAlignment(layoutDirection(), alignment())) |
                    Qt::TextShowMnemonic | Qt::TextForceLeftToRight;
  style()->drawItemText(&painter, contentsRect().adjusted(margin(), margin(), -margin(), -margin()),
                        flags, option.palette, isEnabled(), marked_, foregroundRole());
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
