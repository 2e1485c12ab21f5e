#include "Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextDocumentFragment>
#include <QToolBar>

#include "ClickLabel.h"

using namespace Qt::Literals::StringLiterals;

namespace {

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

class TToolBarAccessible : public QAccessibleWidget {
 public:
  explicit TToolBarAccessible(QToolBar* bar)
      : QAccessibleWidget(bar, QAccessible::ToolBar, bar->windowTitle()) {}

  int childCount() const override { return Children().size(); }
  QAccessibleInterface* child(int index) const override {
    const QList<QAccessibleInterface*> children = Children();
    return index >= 0 && index < children.size() ? children[index] : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return Children().indexOf(const_cast<QAccessibleInterface*>(child));
  }

 private:
  QList<QAccessibleInterface*> Children() const {
    QList<QAccessibleInterface*> children;
    for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
      QAccessibleInterface* child = QAccessibleWidget::child(i);
      const auto* control = child ? qobject_cast<const QWidget*>(child->object()) : nullptr;
      if (control && IsToolBarExtension(control) && control->isHidden()) continue;
      children << child;
    }
    return children;
  }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  if (className == "TClickLabel"_L1)
    if (auto* label = qobject_cast<TClickLabel*>(object)) return new TClickLabelAccessible(label);
  if (className == "QToolBar"_L1)
    if (auto* bar = qobject_cast<QToolBar*>(object)) return new TToolBarAccessible(bar);
  return nullptr;
}

}  // namespace

void InstallAccessibleInterfaces() {
  static const bool installed = (QAccessible::installFactory(&Factory), true);
  (void)installed;
}

bool IsToolBarExtension(const QObject* control) { return control->inherits("QToolBarExtension"); }
