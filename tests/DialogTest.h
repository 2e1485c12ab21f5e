#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTimer>
#include <QtTest>

// Answers the next modal dialog once it is shown. The answer must close it; if it does not, the
// dialog is cancelled so that the test goes on, and the test fails.
template <class Answer>
void WhenShown(Answer answer) {
  QTimer::singleShot(0, [answer] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      QTest::qFail("no modal dialog is shown", __FILE__, __LINE__);
      return;
    }
    answer(dialog);
    if (dialog->isVisible()) {
      QTest::qFail("the answer left the dialog open", __FILE__, __LINE__);
      dialog->reject();
    }
  });
}

template <class Widget = QWidget>
Widget* Part(QWidget* dialog, const char* name) {
  auto* part = dialog->findChild<Widget*>(QLatin1String(name));
  if (!part) qFatal("no part %s", name);
  return part;
}

inline void Click(QWidget* dialog, const char* button) {
  QTest::mouseClick(Part(dialog, button), Qt::LeftButton);
}

// Clicks an item of a list, as the user does.
inline void ClickItem(QAbstractItemView* view, const QModelIndex& index) {
  view->scrollTo(index);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

// Opens the combo box's list and clicks the row.
inline void ChooseItem(QComboBox* combo, int row) {
  combo->showPopup();
  QAbstractItemView* view = combo->view();
  ClickItem(view, view->model()->index(row, 0));
}
