/*
 * Checks that an error thrown inside a command ends that command and reaches the user as a
 * message. The tests cover the ending ErrorBoxText gives a message, a real button wired through
 * ConnectCommand, and a page write run by TApplication::Run with no descriptor free. The button
 * test arms a timer to answer the box before it clicks, since the click does not return while the
 * box is open.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QMessageBox>
#include <QPushButton>
#include <QtTest>
#include <functional>
#include <stdexcept>
#include <vector>

#include "Application.h"
#include "InOutError.h"
#include "PageFile.h"
#include "Startup.h"

namespace {

// A command that throws what it is given, then counts the runs that got past the throw.
class Commands : public QObject {
 public:
  void Run() {
    if (fail) fail();
    ++finished;
  }
  std::function<void()> fail;
  int finished = 0;
};

struct Shown {
  QString text;
  QString title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
};

// Answers the next error box, noting what it showed.
void AnswerNextBox(QObject* context, Shown& shown) {
  // The zero timer fires once an event loop runs, here the box's own loop inside the click.
  // `shown` must outlive it; with no box active it keeps its defaults, and the caller's
  // comparisons fail.
  QTimer::singleShot(0, context, [&shown] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    shown = {box->text(), box->windowTitle(), box->icon(), int(box->buttons().size())};
    box->button(QMessageBox::Ok)->click();
  });
}

// Notes the error and how many descriptors it could take, as the box does to be drawn.
class TDescriptorHungryDisplay : public TErrorDisplay {
 public:
  void ShowError(const QString&, const QString& message) override {
    shown = message;
    // Held together until counted, so `opened` is how many were free at one time; closing each at
    // once would reach 4 with a single one free.
    std::vector<int> taken;
    for (int i = 0; i < 4; ++i) {
      const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) break;
      taken.push_back(fd);
    }
    opened = int(taken.size());
    for (const int fd : taken) ::close(fd);
  }
  QString shown;
  // -1 means ShowError never ran; 0 means it ran and could open nothing.
  int opened = -1;
};

bool CanOpenOne() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

}  // namespace

Q_DECLARE_METATYPE(std::function<void()>)

class TestFrame : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { ConfigureApplication(); }

  void boxText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Japanese") << "不正なファイル名です"
                              << "不正なファイル名です.";
    // ')' is U+0029, below '.' at U+002E, so no stop is added; the 'r' ending "Disk error" is
    // U+0072, above it, and gets one.
    QTest::newRow("closing parenthesis sorts before '.'") << "I/O エラー (32)"
                                                          << "I/O エラー (32)";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("ASCII letter") << "Disk error"
                                  << "Disk error.";
    QTest::newRow("already ends in '.'") << "Done."
                                         << "Done.";
  }
  void boxText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBoxText(message), shown);
  }

  // Whatever a command throws ends it and shows the box; the next command runs as usual.
  void guardShowsTheErrorAndGoesOn_data() {
    QTest::addColumn<std::function<void()>>("fail");
    QTest::addColumn<QString>("shown");
    QTest::newRow("access denied") << std::function<void()>([] { throw EInOutError(5); })
                                   << "ファイルへのアクセスが拒否されました.";
    QTest::newRow("sharing violation")
        << std::function<void()>([] { throw EInOutError(32); }) << "I/O エラー (32)";
    QTest::newRow("standard exception")
        << std::function<void()>([] { throw std::runtime_error("out of memory"); })
        << "out of memory.";
    QTest::newRow("anything else")
        << std::function<void()>([] { throw 42; }) << "不明なエラーです.";
  }
  void guardShowsTheErrorAndGoesOn() {
    QFETCH(std::function<void()>, fail);
    QFETCH(QString, shown);
    QPushButton button;
    Commands commands;
    commands.fail = fail;
    ConnectCommand(&button, &QPushButton::clicked, &commands, &Commands::Run);
    button.show();

    Shown box;
    AnswerNextBox(this, box);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(box.text, shown);
    QCOMPARE(box.title, QStringLiteral("Sheetloom"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, 1);
    QCOMPARE(commands.finished, 0);

    // An empty function skips the throw in Run, so this click, over the same connection, brings
    // the count to 1.
    commands.fail = nullptr;
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(commands.finished, 1);
  }

  // With the descriptor table full, the page cannot be opened, yet the box that says so gets
  // the descriptors it needs to be drawn; afterwards the table is full again.
  void fullTableStillShowsTheError() {
#ifdef SHEETLOOM_SANITIZED
    QSKIP("UBSan's type checks need descriptors of their own (a pipe), and the table is full");
#endif
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString page = folder.filePath(QStringLiteral("page.htm"));
    TDescriptorHungryDisplay display;
    TApplication::Instance().SetErrorDisplay(&display);
    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Set before the limit is lowered, because a failing QCOMPARE returns at once. Declared after
    // the folder and the display, it runs before either is destroyed.
    const auto restore = qScopeGuard([&] {
      ::setrlimit(RLIMIT_NOFILE, &saved);
      TApplication::Instance().SetErrorDisplay(nullptr);
    });
    // The lowest free descriptor is the table's end.
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    QVERIFY(lowestFree >= 0);
    ::close(lowestFree);
    rlimit full = saved;
    // The limit is one more than the highest number a new descriptor may get: with 0 to 11 open,
    // lowestFree is 12, and a limit of 12 leaves none. The hard limit stays, so the old value can
    // be set again.
    full.rlim_cur = rlim_t(lowestFree);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &full), 0);
    QVERIFY(!CanOpenOne());

    // The second round shows that the descriptors given up for the first error can be given up
    // again.
    for (int round = 1; round <= 2; ++round) {
      TApplication::Instance().Run([&] {
        PageFile file;
        file.Write(page, [](LineSink&) {});
      });
      QCOMPARE(display.shown, QStringLiteral("オープンしたファイルが多すぎます"));
      QCOMPARE(display.opened, 4);
      QVERIFY2(!CanOpenOne(), "the reserve was not taken again");
      QVERIFY(!QFile::exists(page));
    }
  }
};

QTEST_MAIN(TestFrame)
#include "test_frame.moc"
