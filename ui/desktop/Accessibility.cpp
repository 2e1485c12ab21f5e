/*
 * Gives screen readers a toolbar's children without its hidden overflow button. Qt asks the
 * factory for an object's interface, and a toolbar gets one whose count, lookup and index all go
 * through the same filtered list, so that they agree.
 */
#include "Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QToolBar>

using namespace Qt::Literals::StringLiterals;

namespace {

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
    // The base class is named in these calls because the overrides use this list: an unqualified
    // childCount() would recurse without end.
    for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
      QAccessibleInterface* child = QAccessibleWidget::child(i);
      const auto* control = child ? qobject_cast<const QWidget*>(child->object()) : nullptr;
      // isHidden() asks about the button itself, so one that is merely in a window not yet shown
      // stays in the list.
      if (control && IsToolBarExtension(control) && control->isHidden()) continue;
      children << child;
    }
    return children;
  }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  if (className == "QToolBar"_L1)
    if (auto* bar = qobject_cast<QToolBar*>(object)) return new TToolBarAccessible(bar);
  // Null leaves the object to Qt's other factories.
  return nullptr;
}

}  // namespace

void InstallAccessibleInterfaces() {
  static const bool installed = (QAccessible::installFactory(&Factory), true);
  (void)installed;
}

bool IsToolBarExtension(const QObject* control) { return control->inherits("QToolBarExtension"); }
