#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <vector>

#include "InOutError.h"
#include "PageFile.h"
#include "PageFixtures.h"
#include "PageTemplate.h"

namespace {

void WritePage(PageFile& file, const QString& name, const PageSettings& settings) {
  file.Open(name);
  PageTemplate page(file);
  page.WriteHead(settings);
  for (const QString& line : settings.BodyLines) page.WriteBodyLine(line);
  page.WriteFoot();
  file.Close();
}

struct Failure {
  int code = 0;
  QString message;
};

template <class Action>
Failure Catch(Action&& action) {
  try {
    action();
  } catch (const EInOutError& e) {
    return {e.ErrorCode(), e.Message()};
  }
  return {};
}

}  // namespace

class TestPageFile : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString defaultPage_;

  QString Path(const QString& name) const { return dir_.filePath(name); }

  // After a failure the same writer writes the next page as if nothing had happened.
  void CheckStillWorks(PageFile& file) {
    WritePage(file, Path("after.htm"), InitialSettings());
    QCOMPARE(ReadFile(Path("after.htm")), ReadFile(defaultPage_));
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    defaultPage_ = QStringLiteral(SHEETLOOM_FIXTURES "/default-page.htm");
    std::signal(SIGPIPE, SIG_IGN);
  }

  void writesTheDefaultPage() {
    PageFile file;
    WritePage(file, Path("default.htm"), InitialSettings());
    QCOMPARE(ReadFile(Path("default.htm")), ReadFile(defaultPage_));
  }

  void replacesALongerFile() {
    QFile old(Path("long.htm"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(200000, 'x'));
    old.close();
    PageFile file;
    WritePage(file, Path("long.htm"), InitialSettings());
    QCOMPARE(ReadFile(Path("long.htm")), ReadFile(defaultPage_));
  }

  void writesLinesLongerThanTheBuffer() {
    PageSettings s = InitialSettings();
    s.BodyLines = {QString(100000, QChar(u'あ')), "b"};
    PageFile file;
    WritePage(file, Path("wide.htm"), s);
    const QByteArray page = ReadFile(Path("wide.htm"));
    QCOMPARE(page.count("\r\n"), 38);
    QVERIFY(page.contains("\r\n" + QByteArray(100000, '\0').replace('\0', "\x82\xa0") +
                          "<br>\r\nb<br>\r\n"));
  }

  void failures_data() {
    QTest::addColumn<QString>("name");  // "@" stands for the temporary folder
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing folder") << "@/nope/page.htm" << 3 << "不正なファイル名です";
    QTest::newRow("file used as folder") << "@/plain.txt/page.htm" << 3 << "不正なファイル名です";
    QTest::newRow("directory as target") << "@" << 5 << "ファイルへのアクセスが拒否されました";
    QTest::newRow("disk full") << "/dev/full" << 101 << "ディスクがいっぱいです";
    QTest::newRow("empty name") << "" << 105 << "I/O エラー (105)";
    QTest::newRow("FIFO without reader") << "@/fifo" << 105 << "I/O エラー (105)";
    QTest::newRow("300-byte name") << "@/" + QString(300, 'n') << 3 << "不正なファイル名です";
    QTest::newRow("name holding NUL")
        << QString("@/a") + QChar(0) + "b.htm" << 3 << "不正なファイル名です";
  }
  void failures() {
    QFETCH(QString, name);
    QFETCH(int, code);
    QFETCH(QString, message);
    name.replace('@', dir_.path());
    QFile plain(Path("plain.txt"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QFile::remove(Path("fifo"));
    QCOMPARE(mkfifo(QFile::encodeName(Path("fifo")).constData(), 0666), 0);

    const int descriptors = OpenDescriptors();
    PageFile file;
    const Failure failure = Catch([&] { WritePage(file, name, InitialSettings()); });
    QCOMPARE(failure.code, code);
    QCOMPARE(failure.message, message);
    QVERIFY(!file.IsOpen());
    QCOMPARE(OpenDescriptors(), descriptors);
    CheckStillWorks(file);
  }

  void lockedByAnotherWriter() {
    const QString name = Path("locked.htm");
    QFile other(name);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("kept");
    other.flush();
    QCOMPARE(flock(other.handle(), LOCK_EX | LOCK_NB), 0);

    const int descriptors = OpenDescriptors();
    PageFile file;
    const Failure failure = Catch([&] { WritePage(file, name, InitialSettings()); });
    QCOMPARE(failure.code, 32);
    QCOMPARE(failure.message, QStringLiteral("I/O エラー (32)"));
    QCOMPARE(ReadFile(name), QByteArray("kept"));  // not cut while another writer holds it
    QCOMPARE(OpenDescriptors(), descriptors);
    other.close();
    CheckStillWorks(file);
  }

  void tooManyOpenFiles() {
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 64;
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> filler;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filler.push_back(fd);

    PageFile file;
    const Failure failure = Catch([&] { WritePage(file, Path("many.htm"), InitialSettings()); });
    for (int fd : filler) close(fd);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &saved), 0);
    QCOMPARE(failure.code, 4);
    QCOMPARE(failure.message, QStringLiteral("オープンしたファイルが多すぎます"));
    CheckStillWorks(file);
  }

  // Root ignores permission bits, so the attempt runs in a child with an unprivileged user.
  void readOnlyFile() {
    const QString name = Path("readonly.htm");
    QFile readonly(name);
    QVERIFY(readonly.open(QIODevice::WriteOnly));
    readonly.write("old");
    readonly.close();
    QVERIFY(QFile::setPermissions(name, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    chmod(QFile::encodeName(dir_.path()).constData(), 0755);

    const pid_t child = fork();
    if (child == 0) {
      if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                             setresuid(65534, 65534, 65534) != 0))
        _exit(200);
      PageFile file;
      const Failure failure = Catch([&] { WritePage(file, name, InitialSettings()); });
      _exit(failure.code == 5 &&
                    failure.message == QStringLiteral("ファイルへのアクセスが拒否されました")
                ? 0
                : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    if (WEXITSTATUS(status) == 200) QSKIP("cannot switch to an unprivileged user here");
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(ReadFile(name), QByteArray("old"));
  }

  // Every write of a page fails in turn: the right error, the writes before it kept, nothing
  // left open, and the same writer fine afterwards.
  void everyWriteFailsInTurn_data() {
    QTest::addColumn<int>("error");  // 0: a short write
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("disk full") << ENOSPC << 101 << "ディスクがいっぱいです";
    QTest::newRow("short write") << 0 << 101 << "ディスクがいっぱいです";
    // EIO is 5 on Linux, which must not read as "access denied".
    QTest::newRow("device error") << EIO << 5 << "I/O エラー (5)";
    QTest::newRow("quota") << EDQUOT << 101 << "ディスクがいっぱいです";
  }
  void everyWriteFailsInTurn() {
    QFETCH(int, error);
    QFETCH(int, code);
    QFETCH(QString, message);
    PageSettings s = InitialSettings();
    for (int i = 0; i < 10000; ++i) s.BodyLines << QStringLiteral("%1 行目の文章です。").arg(i);
    QByteArray whole;
    for (const QByteArray& line : PageLines(s)) whole += line + "\r\n";

    std::vector<size_t> sizes;
    PageFile counting([&](int fd, const void* data, size_t size) {
      sizes.push_back(size);
      return ::write(fd, data, size);
    });
    WritePage(counting, Path("count.htm"), s);
    QVERIFY(sizes.size() >= 4);

    const QString name = Path("faulty.htm");
    qsizetype before = 0;
    for (size_t fail = 0; fail < sizes.size(); before += qsizetype(sizes[fail]), ++fail) {
      size_t call = 0;
      PageFile file([&](int fd, const void* data, size_t size) -> ssize_t {
        if (call++ != fail) return ::write(fd, data, size);
        if (error == 0) return ::write(fd, data, size / 2);
        errno = error;
        return -1;
      });
      const int descriptors = OpenDescriptors();
      const Failure failure = Catch([&] { WritePage(file, name, s); });
      QCOMPARE(failure.code, code);
      QCOMPARE(failure.message, message);
      QCOMPARE(OpenDescriptors(), descriptors);
      const QByteArray written = ReadFile(name);
      QCOMPARE(written.size(), before + (error == 0 ? qsizetype(sizes[fail] / 2) : 0));
      QVERIFY(whole.startsWith(written));
      CheckStillWorks(file);
    }
  }

  // A failure in the middle of the page keeps what was written before it.
  void failureMidPageKeepsEarlierLines() {
    PageSettings s = InitialSettings();
    for (int i = 0; i < 20000; ++i) s.BodyLines << QStringLiteral("行 %1").arg(i);
    const QString name = Path("partial.htm");
    constexpr rlim_t kLimit = 100000;

    const pid_t child = fork();
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{kLimit, kLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
      const int descriptors = OpenDescriptors();
      PageFile file;
      const Failure failure = Catch([&] { WritePage(file, name, s); });
      _exit(OpenDescriptors() == descriptors && !file.IsOpen() ? failure.code : 255);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 101);

    QByteArray whole;
    for (const QByteArray& line : PageLines(s)) whole += line + "\r\n";
    const QByteArray written = ReadFile(name);
    QCOMPARE(written.size(), qsizetype(kLimit));
    QVERIFY(whole.startsWith(written));
  }
};

QTEST_GUILESS_MAIN(TestPageFile)
#include "test_page_file.moc"
