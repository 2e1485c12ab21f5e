#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QListView>
#include <QListWidget>
#include <QTimer>
#include <QtTest>

#include "ColorDialog.h"

// Answers the next modal dialog once it is shown, within `waitMs` (it may come after work during
// which the window goes on answering, as a big draft is read). The answer must close it; if it
// does not, the dialog is cancelled so that the test goes on, and the test fails.
template <class Answer>
void WhenShown(Answer answer, int waitMs = 10'000) {
  QTimer::singleShot(0, [answer, waitMs] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog && waitMs > 0) {
      constexpr int kLookAgainMs = 10;
      QTimer::singleShot(kLookAgainMs,
                         [answer, waitMs] { WhenShown(answer, waitMs - kLookAgainMs); });
      return;
    }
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

// The font chooser's style list, in its order.
enum FontStyle { kRegular, kItalic, kBold, kBoldItalic };

inline void ClickFace(QWidget* dialog, const QString& face) {
  auto* faces = Part<QListView>(dialog, "FaceList");
  const QModelIndexList found = faces->model()->match(faces->model()->index(0, 0), Qt::DisplayRole,
                                                      face, 1, Qt::MatchExactly);
  QVERIFY2(!found.isEmpty(), qPrintable(face));
  ClickItem(faces, found.front());
}

inline void ClickSize(QWidget* dialog, int points) {
  auto* sizes = Part<QListView>(dialog, "SizeList");
  const QModelIndexList found = sizes->model()->match(sizes->model()->index(0, 0), Qt::DisplayRole,
                                                      QString::number(points), 1, Qt::MatchExactly);
  QVERIFY(!found.isEmpty());
  ClickItem(sizes, found.front());
}

inline void ClickStyle(QWidget* dialog, FontStyle style) {
  auto* styles = Part<QListWidget>(dialog, "StyleList");
  ClickItem(styles, styles->model()->index(style, 0));
}

// Clicks a cell of one of the colour chooser's grids.
inline void ClickCell(QWidget* dialog, const char* well, int index) {
  auto* cells = Part<TColorWell>(dialog, well);
  QTest::mouseClick(cells, Qt::LeftButton, {}, cells->CellRect(index).center());
}
