/*
 * Checks the about box from the outside: where its controls sit, how its window is set up, how its
 * link reacts, how it closes, and how it behaves when shown twice or minimized. Each test builds
 * its own box around a recording shell and reads that shell's calls to see what the box asked to
 * open. Controls are looked up by object name, so those names are part of what is tested. Tests
 * that need a modal box go through ExecWith, whose callback acts inside the box's event loop and
 * has to close the box, or exec() does not return.
 */
#include <QApplication>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "Addresses.h"
#include "Recorders.h"
#include "ShellService.h"
#include "Unit2.h"
#include "Version.h"

namespace {

// Olive is for the information labels, Maroon for the link at rest and Green for the link under
// the mouse.
const QColor Olive(128, 128, 0);
const QColor Maroon(128, 0, 0);
const QColor Green(0, 128, 0);

// The search goes down through all levels, so a label inside Panel1 is found from the box itself.
// A control with the right name but another type than T counts as missing. A miss ends the whole
// test program, which is why callers use the pointer without checking it.
template <class T = QWidget>
T* Control(QWidget& box, const char* name) {
  T* control = box.findChild<T*>(QLatin1String(name));
  if (!control) qFatal("no control %s", name);
  return control;
}

// Reads the colour from the palette, not from drawn pixels, so it is right as soon as the palette
// changes, before any repaint.
QColor TextColor(const QWidget* widget) { return widget->palette().color(QPalette::WindowText); }

// The installed face that a font draws in: a control's font may name the one that its Windows
// face reaches through substitutes.
QString DrawnFace(const QFont& font) { return QFontInfo(font).family(); }

// Runs the box modally; `during` runs inside its event loop once it is shown.
int ExecWith(QDialog& box, std::function<void()> during) {
  // The timer cannot fire until exec() below starts handling events, so the callback finds the box
  // already shown. Capturing `during` by reference is sound because exec() keeps this function's
  // frame alive while the callback runs.
  QTimer::singleShot(0, &box, [&box, during] {
    if (QApplication::activeModalWidget() != &box) qFatal("the box is not the modal window");
    during();
  });
  return box.exec();
}

// Everything the user can see of the box, to compare two showings.
QStringList Contents(QWidget& box) {
  // The position is part of the list, so a second showing has to land on the same spot as the
  // first.
  QStringList out{
      box.windowTitle(),
      QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())};
  for (QWidget* w : box.findChildren<QWidget*>()) {
    if (w->objectName().isEmpty()) continue;
    QString text;
    if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
    if (auto* button = qobject_cast<QPushButton*>(w)) text = button->text();
    const QRect g = w->geometry();
    // The last arg() fills three places in one pass, so a percent sign in a control's text is not
    // taken for a place marker. The button's line starts "OKButton 111,172 75x25 OK".
    out << QStringLiteral("%1 %2,%3 %4x%5 %6 %7 %8")
               .arg(w->objectName())
               .arg(g.x())
               .arg(g.y())
               .arg(g.width())
               .arg(g.height())
               .arg(text, w->font().toString(), TextColor(w).name());
  }
  return out;
}

}  // namespace

// Qt Test runs the private slots in order and feeds layout() and closing() once per row of the
// slot with the same name plus "_data". No state is kept between tests.
class TestAboutBox : public QObject {
  Q_OBJECT

 private slots:
  void layout_data();
  void layout();
  void box();
  void linkFollowsMouse();
  void linkClickOpensHomePage();
  void closing_data();
  void closing();
  void showsSameContentsAgain();
  void comesBackFromMinimize();
};

// Each row is named after a control, and layout() uses that row name to look the control up.
void TestAboutBox::layout_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QRect>("geometry");  // an empty size: the label sizes itself to its text
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QString>("face");
  QTest::addColumn<int>("pixels");
  QTest::addColumn<QColor>("color");

  const QString ui = QStringLiteral("MS UI Gothic");
  const QString box = QStringLiteral("ＭＳ Ｐゴシック");
  // An empty rectangle can still carry a position: translated(112, 16) gives x 112 and y 16 with
  // width and height 0, so isEmpty() stays true and layout() expects the size hint instead of a
  // fixed size.
  const QRect autoSize;
  QTest::newRow("Panel1") << "QFrame"
                          << "AboutBox" << QRect(8, 8, 281, 201) << QByteArray() << box << 12
                          << QColor();
  QTest::newRow("ProgramIcon") << "QLabel"
                               << "Panel1" << QRect(24, 16, 65, 57) << QByteArray() << box << 12
                               << QColor();
  QTest::newRow("ProductName") << "QLabel"
                               << "Panel1" << autoSize.translated(112, 16)
                               << QByteArray("ソフト名 ： Sheetloom") << ui << 12 << Olive;
  QTest::newRow("Version") << "QLabel"
                           << "Panel1" << autoSize.translated(112, 40)
                           << QByteArray("バージョン番号 ： " SHEETLOOM_FILE_VERSION) << ui << 12
                           << Olive;
  QTest::newRow("Label2") << "QLabel"
                          << "Panel1" << autoSize.translated(120, 64)
                          << QByteArray(" since 2003.11.23") << ui << 12 << Olive;
  QTest::newRow("Copyright") << "QLabel"
                             << "Panel1" << autoSize.translated(112, 88)
                             << QByteArray("著作権表記 ： Sheetloom の開発者") << ui << 12 << Olive;
  QTest::newRow("Comments") << "QLabel"
                            << "Panel1" << autoSize.translated(24, 112)
                            << QByteArray("初心者にも簡単に html ファイルが作れるソフト") << ui
                            << 12 << Olive;
  QTest::newRow("Label1") << "TClickLabel"
                          << "Panel1" << autoSize.translated(80, 136)
                          << QByteArray(SHEETLOOM_HOME_PAGE_ADDRESS) << ui << 16 << Maroon;
  // The button belongs to the box, not to the panel, so its place counts from the box's corner
  // even though it lies over the panel's area: its bottom is at 172 + 25 = 197, and the panel
  // reaches down to 8 + 201 = 209.
  QTest::newRow("OKButton") << "QPushButton"
                            << "AboutBox" << QRect(111, 172, 75, 25) << QByteArray("OK") << box
                            << 12 << QColor();
}

void TestAboutBox::layout() {
  QFETCH(QString, kind);
  QFETCH(QString, parent);
  QFETCH(QRect, geometry);
  QFETCH(QByteArray, text);
  QFETCH(QString, face);
  QFETCH(int, pixels);
  QFETCH(QColor, color);

  // The box is never shown here, so its controls must have their places and sizes as soon as it is
  // constructed.
  TRecordingShell shell;
  TAboutBox box(shell);
  QWidget* control = Control(box, QTest::currentDataTag());
  // This compares the exact class name, so a subclass of the expected kind does not pass.
  QCOMPARE(control->metaObject()->className(), kind);
  QCOMPARE(control->parentWidget()->objectName(), parent);
  QCOMPARE(control->y(), geometry.y());
  QCOMPARE(control->size(), geometry.isEmpty() ? control->sizeHint() : geometry.size());
  // Every text shows whole; a label leaves its place only when the font makes its text too wide
  // for the room up to the panel's edge.
  const QRect room = control->parentWidget()->contentsRect();
  QVERIFY2(room.contains(control->geometry()), qPrintable(QStringLiteral("%1 at %2, width %3")
                                                              .arg(QTest::currentDataTag())
                                                              .arg(control->x())
                                                              .arg(control->width())));
  // Only a label that sizes itself may move, only to the left, and only if it would not have
  // fitted. If the room's last column were 278, a label meant for x 112 could move only when wider
  // than 167, since 112 + 167 = 279 still just fits.
  if (control->x() != geometry.x()) {
    QVERIFY(geometry.isEmpty());
    QVERIFY(control->x() < geometry.x());
    QVERIFY(geometry.x() + control->width() > room.right() + 1);
  }
  if (auto* label = qobject_cast<QLabel*>(control)) {
    QCOMPARE(label->text().toUtf8(), text);
    // A QLabel left at its default format guesses whether its text is markup; plain text shows
    // every character as written.
    if (!text.isEmpty()) QCOMPARE(label->textFormat(), Qt::PlainText);
  }
  if (auto* button = qobject_cast<QPushButton*>(control)) QCOMPARE(button->text().toUtf8(), text);
  QCOMPARE(DrawnFace(control->font()), DrawnFace(QFont(face)));
  QCOMPARE(control->font().pixelSize(), pixels);
  // Rows with a default QColor, which is invalid, leave the colour unchecked.
  if (color.isValid()) QCOMPARE(TextColor(control), color);
}

void TestAboutBox::box() {
  TRecordingShell shell;
  QMainWindow owner;
  TAboutBox box(shell, &owner);
  QCOMPARE(box.objectName(), QStringLiteral("AboutBox"));
  QCOMPARE(box.windowTitle().toUtf8(), QByteArray("バージョン情報"));
  QVERIFY(box.isWindow());
  QVERIFY(!box.isVisible());
  // Equal minimum and maximum sizes are what keep the user from resizing the box.
  QCOMPARE(box.minimumSize(), QSize(298, 218));
  QCOMPARE(box.maximumSize(), QSize(298, 218));
  QCOMPARE(box.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint),
           Qt::WindowFlags());
  QVERIFY(box.windowFlags() & Qt::WindowCloseButtonHint);
  QCOMPARE(DrawnFace(box.font()), DrawnFace(QFont(QStringLiteral("ＭＳ Ｐゴシック"))));
  QCOMPARE(box.font().pixelSize(), 12);

  auto* panel = Control<QFrame>(box, "Panel1");
  QCOMPARE(panel->frameShape(), QFrame::Box);  // etched: lowered outside, raised inside
  QCOMPARE(panel->frameShadow(), QFrame::Sunken);
  auto* icon = Control<QLabel>(box, "ProgramIcon");
  // The picture is larger than its label, which layout() expects to be 65 by 57, so without scaled
  // contents its edges would be cut off.
  QCOMPARE(icon->pixmap().size(), QSize(70, 60));
  QVERIFY(icon->hasScaledContents());
  QCOMPARE(Control(box, "Label1")->cursor().shape(), Qt::PointingHandCursor);
  QVERIFY(Control<QPushButton>(box, "OKButton")->isDefault());

  // Centred on the screen, wherever its owner is.
  owner.setGeometry(10, 10, 400, 300);
  owner.show();
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  QCOMPARE(box.size(), QSize(298, 218));
  const QPoint centre = box.screen()->availableGeometry().center();
  // The two distances are added together: one pixel off in one direction passes as rounding, one
  // pixel off in both gives 2 and fails.
  QVERIFY2((box.geometry().center() - centre).manhattanLength() <= 1,
           qPrintable(QStringLiteral("box at %1,%2").arg(box.x()).arg(box.y())));
}

void TestAboutBox::linkFollowsMouse() {
  TRecordingShell shell;
  TAboutBox box(shell);
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  QWidget* link = Control(box, "Label1");
  QWidget* panel = Control(box, "Panel1");

  // The mouse starts off the link, so that the next move really enters it.
  QTest::mouseMove(panel, QPoint(4, 4));
  QCOMPARE(TextColor(link), Maroon);
  QTest::mouseMove(link, link->rect().center());
  // The colour changes only once the mouse events are handled, so the check is repeated until it
  // holds or times out.
  QTRY_COMPARE(TextColor(link), Green);
  QTest::mouseMove(panel, QPoint(4, 4));
  QTRY_COMPARE(TextColor(link), Maroon);
  // Hovering alone must not open the page.
  QVERIFY(shell.calls.isEmpty());
}

void TestAboutBox::linkClickOpensHomePage() {
  TRecordingShell shell;
  QMainWindow owner;
  auto* ownerButton = new QPushButton(QStringLiteral("x"), &owner);
  QSignalSpy ownerClicks(ownerButton, &QPushButton::clicked);
  owner.show();
  QVERIFY(QTest::qWaitForWindowExposed(&owner));
  TAboutBox box(shell, &owner);

  // A failed check inside the callback would leave only the callback, before the key press that
  // ends exec(). What is seen there is therefore stored and checked after the box has closed.
  bool openAfterClick = false;
  const int result = ExecWith(box, [&] {
    QTest::mouseClick(Control(box, "Label1"), Qt::LeftButton);
    openAfterClick = box.isVisible();
    // The owner takes no input while the box is up (a click through the window system, which
    // knows about modality).
    QTest::mouseClick(owner.windowHandle(), Qt::LeftButton, {},
                      ownerButton->mapTo(&owner, ownerButton->rect().center()));
    QTest::keyClick(&box, Qt::Key_Return);
  });

  QVERIFY(openAfterClick);
  QCOMPARE(result, 1);
  QCOMPARE(ownerClicks.count(), 0);
  QCOMPARE(shell.calls.size(), 1);
  const TRecordingShell::Call& call = shell.calls.first();
  // The call must name the box as its owner, not the main window behind it, which is blocked at
  // that moment.
  QCOMPARE(call.owner, &box);
  QCOMPARE(call.verb, QStringLiteral("open"));
  QCOMPARE(call.target, QStringLiteral(SHEETLOOM_HOME_PAGE_ADDRESS));
  QCOMPARE(call.parameters, QString());
  QCOMPARE(call.directory, ProgramDirectory());
  QCOMPARE(call.showCommand, 10);
}

void TestAboutBox::closing_data() {
  QTest::addColumn<std::function<void(QDialog&)>>("close");
  // Each lambda is wrapped explicitly because a row accepts only values of the column's exact
  // type.
  QTest::newRow("OK button") << std::function<void(QDialog&)>(
      [](QDialog& box) { QTest::mouseClick(Control(box, "OKButton"), Qt::LeftButton); });
  // Enter on the number pad and Return on the main keyboard are different key codes, so each has
  // its own row.
  QTest::newRow("Enter") << std::function<void(QDialog&)>(
      [](QDialog& box) { QTest::keyClick(&box, Qt::Key_Enter); });
  QTest::newRow("Return") << std::function<void(QDialog&)>(
      [](QDialog& box) { QTest::keyClick(&box, Qt::Key_Return); });
  QTest::newRow("close box") << std::function<void(QDialog&)>([](QDialog& box) { box.close(); });
  QTest::newRow("Escape") << std::function<void(QDialog&)>(
      [](QDialog& box) { QTest::keyClick(&box, Qt::Key_Escape); });
}

void TestAboutBox::closing() {
  QFETCH(std::function<void(QDialog&)>, close);
  TRecordingShell shell;
  TAboutBox box(shell);
  // A plain QDialog returns 0 when it is closed by Escape or by its close box. This one has to
  // return 1 in every row.
  QCOMPARE(ExecWith(box, [&] { close(box); }), 1);
  QVERIFY(!box.isVisible());
  QVERIFY(shell.calls.isEmpty());
}

void TestAboutBox::showsSameContentsAgain() {
  TRecordingShell shell;
  TAboutBox box(shell);
  QStringList first, second;
  QCOMPARE(ExecWith(box,
                    [&] {
                      first = Contents(box);
                      // Leave the mouse on the link as the box closes.
                      QWidget* link = Control(box, "Label1");
                      QTest::mouseMove(link, link->rect().center());
                      // The link is now green as the box closes. The second list matches the first
                      // only if the link's colour has gone back by the next showing.
                      QTRY_COMPARE(TextColor(link), Green);
                      QTest::keyClick(&box, Qt::Key_Return);
                    }),
           1);
  QCOMPARE(ExecWith(box,
                    [&] {
                      second = Contents(box);
                      QTest::keyClick(&box, Qt::Key_Return);
                    }),
           1);
  QCOMPARE(second, first);
}

// A window manager that ignores the box's hints may minimize it. Minimized alone, it would leave
// its owner blocked with nothing to answer: it comes back at once. Minimized with its owner, it
// stays so until the owner comes back. It still answers afterwards.
void TestAboutBox::comesBackFromMinimize() {
  TRecordingShell shell;
  QMainWindow owner;
  owner.show();
  QVERIFY(QTest::qWaitForWindowExposed(&owner));
  TAboutBox box(shell, &owner);
  bool minimizedAlone = false, backAlone = false;
  bool minimizedTogether = false, keptTogether = false, backWithOwner = false;
  const int result = ExecWith(box, [&] {
    box.setWindowState(box.windowState() | Qt::WindowMinimized);
    // The state changes at once in the widget, so isMinimized() can be read before any event lets
    // the box restore itself.
    minimizedAlone = box.isMinimized();
    backAlone = QTest::qWaitFor([&] { return !box.isMinimized(); });

    // The owner goes first, so that it is already minimized when the box's own check runs.
    owner.setWindowState(owner.windowState() | Qt::WindowMinimized);
    box.setWindowState(box.windowState() | Qt::WindowMinimized);
    minimizedTogether = box.isMinimized();
    QCoreApplication::processEvents();  // the box's check runs
    keptTogether = box.isMinimized();
    // Clears only the minimized bit and leaves the owner's other state bits as they were.
    owner.setWindowState(owner.windowState() & ~Qt::WindowMinimized);
    backWithOwner = QTest::qWaitFor([&] { return !box.isMinimized(); });
    // This key press shows that the box still answers: exec() ends with 1 only if it is accepted.
    QTest::keyClick(&box, Qt::Key_Return);
  });
  QVERIFY(minimizedAlone);
  QVERIFY(backAlone);
  QVERIFY(minimizedTogether);
  QVERIFY(keptTogether);
  QVERIFY(backWithOwner);
  QCOMPARE(result, 1);
  QVERIFY(!box.isVisible());
}

// Supplies main() with a QApplication. The moc output is included below because the Q_OBJECT class
// is defined in a source file, not in a header.
QTEST_MAIN(TestAboutBox)
#include "test_about_box.moc"
