#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "Addresses.h"
#include "Application.h"
#include "ClickLabel.h"
#include "Clipboard.h"
#include "Recorders.h"
#include "Startup.h"
#include "Unit1.h"
#include "Unit2.h"

namespace {

// What the user can see of the about box.
QStringList Contents(QWidget* box) {
  QStringList out{box->windowTitle()};
  for (auto* label : box->findChildren<QLabel*>())
    out << label->objectName() + ' ' + label->text() + ' ' +
               label->palette().color(QPalette::WindowText).name();
  return out;
}

}  // namespace

class TestHelpCommands : public QObject {
  Q_OBJECT

  TRecordingShell shell_;
  TQtClipboard clipboard_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TAboutBox> box_;

  // Through the window system, where a modal window blocks input to the others.
  void ClickBrowserThroughTheWindowSystem() {
    auto* browser = form_->findChild<QToolButton*>("ToolButton2");
    QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, {},
                      browser->mapTo(form_.get(), browser->rect().center()));
  }

  void Click(const char* label) {
    QTest::mouseClick(form_->findChild<TClickLabel*>(label), Qt::LeftButton);
  }

 private slots:
  void initTestCase() { ConfigureApplication(); }

  void init() {
    shell_.calls.clear();
    form_ = std::make_unique<TForm1>(shell_, clipboard_);
    box_ = std::make_unique<TAboutBox>(shell_, form_.get());
    form_->SetAboutBox(box_.get());
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void cleanup() {
    box_.reset();
    form_.reset();
  }

  void onlineHelpOpensTheHelpAddress() {
    Click("Label8");
    QCOMPARE(shell_.calls.size(), 1);
    const auto& call = shell_.calls.first();
    QCOMPARE(call.owner, form_.get());
    QCOMPARE(call.verb, QStringLiteral("open"));
    // Run from the build tree, the program shows the build tree's copy of the help page.
    const QString page =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/sheetloom/help.htm");
    QVERIFY(QFileInfo(page).isFile());
    QCOMPARE(call.target, QUrl::fromLocalFile(page).toString());
    // The application's help file, set at start-up, is the same page.
    QCOMPARE(TApplication::Instance().HelpFile, call.target);
    QCOMPARE(call.parameters, QString());
    QCOMPARE(call.directory, ProgramDirectory());
    QCOMPARE(call.showCommand, 10);
  }

  // A label is clicked as a button is: pressed and released on it. A press that is released
  // outside it, or that was not its own, runs nothing.
  void aLabelClickIsAPressAndAReleaseOnIt() {
    auto* label = form_->findChild<TClickLabel*>("Label8");
    const QPoint outside(label->width() + 5, label->height() / 2);
    QTest::mousePress(label, Qt::LeftButton);
    QTest::mouseRelease(label, Qt::LeftButton, {}, outside);
    QTest::mouseRelease(label, Qt::LeftButton);
    QTest::mousePress(label, Qt::RightButton);
    QTest::mouseRelease(label, Qt::RightButton);
    QCOMPARE(shell_.calls.size(), 0);
    QTest::mousePress(label, Qt::LeftButton);
    QTest::mouseRelease(label, Qt::LeftButton);
    QCOMPARE(shell_.calls.size(), 1);
  }

  // The box is modal over the main window, closes with Enter, and is the same box next time.
  void versionInformationShowsTheBoxModally() {
    QTemporaryDir dir;
    form_->findChild<QLineEdit*>("Edit2")->setText(dir.filePath("page.htm"));
    QStringList first, second;
    for (QStringList* seen : {&first, &second}) {
      bool shown = false;
      QTimer::singleShot(0, this, [&] {
        shown = QApplication::activeModalWidget() == box_.get();
        *seen = Contents(box_.get());
        // The main window takes no input meanwhile: a click on its browser button is dropped.
        ClickBrowserThroughTheWindowSystem();
        QTest::keyClick(box_.get(), Qt::Key_Return);
      });
      Click("Label10");
      QVERIFY(shown);
      QVERIFY(!box_->isVisible());
      QCOMPARE(box_->result(), 1);
    }
    QCOMPARE(second, first);
    QVERIFY(shell_.calls.isEmpty());
    QVERIFY(!QFile::exists(dir.filePath("page.htm")));
    // The same click with the box closed does reach the window.
    ClickBrowserThroughTheWindowSystem();
    QCOMPARE(shell_.calls.size(), 1);
  }

  // Given no box, the window makes its own, hidden, as its child: when asked (the program asks
  // right after the first frame) or, at the latest, when Label10 is pressed; only once.
  void theWindowMakesItsOwnBox() {
    TForm1 form(shell_, clipboard_);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!form.findChild<TAboutBox*>());
    QWidget* shown = nullptr;
    QTimer::singleShot(0, this, [&] {
      shown = QApplication::activeModalWidget();
      if (shown) QTest::keyClick(shown, Qt::Key_Return);
    });
    QTest::mouseClick(form.findChild<TClickLabel*>("Label10"), Qt::LeftButton);
    auto* box = form.findChild<TAboutBox*>("AboutBox");
    QVERIFY(box);
    QCOMPARE(shown, box);
    QVERIFY(!box->isVisible());
    form.MakeAboutBox();
    QCOMPARE(form.findChildren<TAboutBox*>().size(), 1);
  }
};

QTEST_MAIN(TestHelpCommands)
#include "test_help_commands.moc"
