#include "ClickLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocumentFragment>

using namespace Qt::Literals::StringLiterals;

namespace {

// A screen reader is told that a click label is a button or a link that can be pressed.
class TClickLabelAccessible : public QAccessibleWidget {
 public:
  explicit TClickLabelAccessible(TClickLabel* label) : QAccessibleWidget(label) {}

  QAccessible::Role role() const override {
    return static_cast<const TClickLabel*>(widget())->IsLink() ? QAccessible::Link
                                                               : QAccessible::PushButton;
  }

  // Without a name of its own, the label is called what it shows.
  QString text(QAccessible::Text kind) const override {
    QString text = QAccessibleWidget::text(kind);
    if (kind == QAccessible::Name && text.isEmpty()) {
      const auto* label = static_cast<const TClickLabel*>(widget());
      text = label->textFormat() == Qt::PlainText
                 ? label->text()
                 : QTextDocumentFragment::fromHtml(label->text()).toPlainText();
      text = text.trimmed();
    }
    return text;
  }

  QStringList actionNames() const override {
    return QStringList(pressAction()) + QAccessibleWidget::actionNames();
  }

  // Queued, as a button's press is: a command may open a modal box, and the screen reader's
  // call must return before that box's loop runs.
  void doAction(const QString& action) override {
    if (action != pressAction()) {
      QAccessibleWidget::doAction(action);
      return;
    }
    QMetaObject::invokeMethod(static_cast<TClickLabel*>(widget()), &TClickLabel::clicked,
                              Qt::QueuedConnection);
  }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  if (className == "TClickLabel"_L1)
    if (auto* label = qobject_cast<TClickLabel*>(object)) return new TClickLabelAccessible(label);
  return nullptr;
}

}  // namespace

TClickLabel::TClickLabel(QWidget* parent) : QLabel(parent) {
  static const bool installed = (QAccessible::installFactory(&Factory), true);
  (void)installed;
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
