// The real program's run, as `main` runs it, started on a file it does not open: one line on
// the terminal, status 2, and where windows are seen, the error box with the same in Japanese;
// never the main window. Without a page, the window comes up with Qt's own texts in Japanese.
#include <fcntl.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "PageFixtures.h"
#include "Program.h"

namespace {

// What the run showed.
struct Shown {
  bool box = false;
  bool mainWindow = false;
  QString text, title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QList<QMessageBox::StandardButton> buttons;
};
Shown shown;

// Every application object the run makes answers the first modal box that it shows, noting
// what it showed; a main window shown instead is closed, so that the run ends either way.
void AnswerBoxes() {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, timer, [timer] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown.box = true;
      shown.text = box->text();
      shown.title = box->windowTitle();
      shown.icon = box->icon();
      for (QAbstractButton* button : box->buttons()) shown.buttons << box->standardButton(button);
      if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        ok->click();
      else
        box->close();
      timer->stop();
    } else if (QApplication::activeModalWidget()) {
      QApplication::activeModalWidget()->close();
    } else {
      for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->inherits("QMainWindow")) {
          shown.mainWindow = true;
          window->close();
        }
    }
  });
  timer->start(20);
}
Q_COREAPP_STARTUP_FUNCTION(AnswerBoxes)

// Runs the program on the arguments given, as `main` does, with its standard error kept.
int Run(const QStringList& arguments, QByteArray& errors) {
  QList<QByteArray> words{"sheetloom"};
  for (const QString& argument : arguments) words << QFile::encodeName(argument);
  std::vector<char*> argv;
  for (QByteArray& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  QTemporaryFile file;
  if (!file.open()) qFatal("no file for the errors");
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(file.handle(), STDERR_FILENO);
  shown = {};
  const int status = RunProgram(int(words.size()), argv.data());
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  file.seek(0);
  errors = file.readAll();
  return status;
}

bool WindowsAreSeen() { return qEnvironmentVariable("QT_QPA_PLATFORM") != u"offscreen"; }

}  // namespace

class TestRefusedPage : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(folder_.isValid());
    QVERIFY(QDir::setCurrent(folder_.path()));
    const QByteArray page = Fixture("body-a-empty-b.htm");
    const auto write = [](const char* name, const QByteArray& bytes) {
      QFile file(QString::fromLatin1(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
      QCOMPARE(file.write(bytes), bytes.size());
    };
    write("other.htm", "<!DOCTYPE html>\r\n<html><body>hi</body></html>\r\n");
    write("utf8.htm", QByteArray(page).replace("a<br>", "\xE3\x81\x82<br>"));
    write("face.htm", QByteArray(page).replace("font-family:\x82\x6C\x82\x72 \x83\x53\x83\x56"
                                               "\x83\x62\x83\x4E;",
                                               "font-family:Arial, Helvetica;"));
    QVERIFY(QDir().mkdir(QStringLiteral("folder.htm")));
  }

  void refused_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("line");     // on standard error
    QTest::addColumn<QString>("message");  // in the box
    const QString notOurs = QStringLiteral("sheetloom: '%1' is not a page written by Sheetloom: ");
    QTest::newRow("another program's page")
        << "other.htm" << notOurs.arg(u"other.htm") + "line 1 is not this program's"
        << "「other.htm」を開けません\nSheetloom が書いたページではありません (1 行目)";
    QTest::newRow("saved as UTF-8")
        << "utf8.htm"
        << notOurs.arg(u"utf8.htm") + "line 34 holds bytes that are not Shift_JIS text"
        << "「utf8.htm」を開けません\nShift_JIS として読めない文字があります (34 行目)";
    QTest::newRow("missing") << "missing.htm"
                             << "sheetloom: cannot open 'missing.htm': No such file or directory"
                             << "「missing.htm」を開けません\nファイルが見つかりません.";
    QTest::newRow("a folder") << "folder.htm"
                              << "sheetloom: 'folder.htm' is a folder, not a page"
                              << "「folder.htm」を開けません\nページではなくフォルダーです.";
    QTest::newRow("a face the editor cannot take")
        << "face.htm"
        << "sheetloom: 'face.htm' cannot be edited here: the font face \"Arial, Helvetica\" is "
           "none the editor can take"
        << "「face.htm」を開けません\nフォント「Arial, Helvetica」は入力欄で使えません.";
  }
  void refused() {
    QFETCH(QString, page);
    QFETCH(QString, line);
    QFETCH(QString, message);
    QByteArray errors;
    QCOMPARE(Run({page}, errors), 2);
    QCOMPARE(QString::fromLocal8Bit(errors), line + u'\n');
    QVERIFY(!shown.mainWindow);
    QCOMPARE(shown.box, WindowsAreSeen());
    if (!shown.box) return;
    QCOMPARE(shown.text, message);
    QCOMPARE(shown.title, QStringLiteral("Sheetloom"));
    QCOMPARE(shown.icon, QMessageBox::Critical);
    QCOMPARE(shown.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
  }

  // Qt's own texts, in the boxes' menus and the dialogs' buttons, are Japanese once the program
  // has started.
  void qtTextsAreJapanese() {
    QString undo, cancel;
    QByteArray program("sheetloom");
    char* argv[] = {program.data(), nullptr};
    shown = {};
    const int status = RunProgram(1, argv, [&](QMainWindow&) {
      undo = QCoreApplication::translate("QLineEdit", "&Undo");
      cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    });
    QCOMPARE(status, 0);
    QVERIFY(shown.mainWindow);
    QCOMPARE(undo, QStringLiteral("元に戻す(&U)"));
    QCOMPARE(cancel, QStringLiteral("キャンセル"));
  }

 private:
  QTemporaryDir folder_;
};

QTEST_APPLESS_MAIN(TestRefusedPage)
#include "test_refused_page.moc"
