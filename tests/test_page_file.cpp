#include <fcntl.h>
#include <grp.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

#include "InOutError.h"
#include "PageFile.h"
#include "PageFixtures.h"
#include "PageTemplate.h"

namespace {

void WritePage(PageFile& file, const QString& name, const PageSettings& settings) {
  file.Write(name, [&](LineSink& sink) { ::WritePage(sink, settings); });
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

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

// Everything in a folder, hidden names too: a failure must leave nothing behind.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                QDir::NoDotAndDotDot);
}

QByteArray WholePage(const PageSettings& s) { return Joined(PageLines(s)); }

PageSettings LongSettings(int lines) {
  PageSettings s = InitialSettings();
  for (int i = 0; i < lines; ++i) s.BodyLines << QStringLiteral("%1 行目の文章です。").arg(i);
  return s;
}

struct stat Stat(const QString& path) {
  struct stat info {};
  lstat(QFile::encodeName(path).constData(), &info);
  return info;
}

// Runs the body in a child process as an unprivileged user, since root ignores permission bits;
// 200 means that no such user could be taken on here.
int AsNobody(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                           setresuid(65534, 65534, 65534) != 0))
      _exit(200);
    _exit(body());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 255;
  return WEXITSTATUS(status);
}

// A file's extended attributes, its ACL among them, as "name=value in hex".
QStringList Attributes(const QString& path) {
  const QByteArray file = QFile::encodeName(path);
  QByteArray names(65536, '\0');
  const ssize_t size = llistxattr(file.constData(), names.data(), size_t(names.size()));
  QStringList attributes;
  for (const QByteArray& name : names.left(qMax<ssize_t>(size, 0)).split('\0')) {
    if (name.isEmpty()) continue;
    QByteArray value(65536, '\0');
    const ssize_t got = lgetxattr(file.constData(), name.constData(), value.data(), 65536);
    attributes << QString::fromLatin1(name + '=' + (got >= 0 ? value.left(got).toHex() : "?"));
  }
  attributes.sort();
  return attributes;
}

// An ACL as the kernel takes it in system.posix_acl_access or system.posix_acl_default.
struct AclEntry {
  quint16 tag, perm;
  quint32 id = quint32(ACL_UNDEFINED_ID);
};
QByteArray PosixAcl(std::initializer_list<AclEntry> entries) {
  QByteArray acl;
  const posix_acl_xattr_header header{qToLittleEndian<quint32>(POSIX_ACL_XATTR_VERSION)};
  acl.append(reinterpret_cast<const char*>(&header), sizeof header);
  for (const AclEntry& entry : entries) {
    const posix_acl_xattr_entry raw{qToLittleEndian(entry.tag), qToLittleEndian(entry.perm),
                                    qToLittleEndian(entry.id)};
    acl.append(reinterpret_cast<const char*>(&raw), sizeof raw);
  }
  return acl;
}

// Whether a descriptor of this process is open on the file.
bool HeldOpen(const struct stat& file) {
  const QDir fds(QStringLiteral("/proc/self/fd"));
  for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    struct stat info {};
    if (stat(QFile::encodeName(fds.filePath(fd)).constData(), &info) == 0 &&
        info.st_dev == file.st_dev && info.st_ino == file.st_ino)
      return true;
  }
  return false;
}

// Writes a long page in a child that is killed on the way: in the middle of the page, or where
// the finished replacement is to take the page's name.
void KillWhileWriting(const QString& name, bool atRename) {
  int ready[2];
  QCOMPARE(pipe2(ready, O_CLOEXEC), 0);
  const pid_t child = fork();
  if (child == 0) {
    const auto stop = [&] {
      if (::write(ready[1], "x", 1) == 1) pause();
      _exit(1);
    };
    int writes = 0;
    PageFile file(
        [&](int fd, const void* data, size_t size) {
          if (++writes == 3 && !atRename) stop();
          return ::write(fd, data, size);
        },
        [&](const char*, const char*) {
          stop();
          return -1;
        });
    WritePage(file, name, LongSettings(20000));
    _exit(2);
  }
  close(ready[1]);
  char byte = 0;
  const ssize_t got = read(ready[0], &byte, 1);
  close(ready[0]);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  QCOMPARE(got, ssize_t(1));
}

// The test file system (tests/fuse/backed_fs.c) over a backing folder, with libfuse's default
// options. Reason() says why it could not be mounted here.
class FuseMount {
 public:
  FuseMount() {
#ifndef SHEETLOOM_BACKED_FS
    reason_ = QStringLiteral("built without libfuse3; the FUSE cases are not tried");
#else
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
      reason_ = QStringLiteral("no usable /dev/fuse here; the FUSE cases are not tried");
      return;
    }
    backing_ = dir_.filePath("backing");
    mount_ = dir_.filePath("mount");
    control_ = dir_.filePath("rename-error");
    QDir().mkpath(backing_);
    QDir().mkpath(mount_);
    const QByteArray log = QFile::encodeName(dir_.filePath("log"));
    const QByteArray backing = QFile::encodeName(backing_);
    const QByteArray control = QFile::encodeName(control_);
    const QByteArray mount = QFile::encodeName(mount_);
    const dev_t before = Stat(mount_).st_dev;
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      dup2(out, 1);
      dup2(out, 2);
      execl(SHEETLOOM_BACKED_FS, "backed_fs", backing.constData(), control.constData(),
            mount.constData(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Mounted once the folder is the root of another file system.
    for (int tries = 0; tries < 1000 && Stat(mount_).st_dev == before; ++tries) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        reason_ = QStringLiteral("cannot mount a FUSE file system here (%1); not tried")
                      .arg(QString::fromLocal8Bit(ReadFile(dir_.filePath("log")).trimmed()));
        return;
      }
      usleep(10000);
    }
    if (Stat(mount_).st_dev == before) reason_ = QStringLiteral("the FUSE mount did not appear");
#endif
  }
  ~FuseMount() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);  // unmounts
    waitpid(pid_, nullptr, 0);
  }
  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;

  const QString& Reason() const { return reason_; }
  QString Backing(const QString& name) const { return backing_ + '/' + name; }
  QString Mounted(const QString& name) const { return mount_ + '/' + name; }
  // Every rename (but libfuse's own hiding of an open file) fails with the error; 0: none does.
  void FailRenames(int error) {
    QFile::remove(control_);
    if (error) WriteBytes(control_, QByteArray::number(error));
  }

 private:
  QTemporaryDir dir_;
  QString backing_, mount_, control_, reason_;
  pid_t pid_ = -1;
};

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

  // The widest lines (two-byte characters, the longest references) of about the buffer's size,
  // each in a page of its own: their room ends just before the buffer's end, at it or just after
  // it, whether the buffer was emptied for them or still holds the page's head. The file holds
  // the page as it is built in memory.
  void widestLinesAtTheBufferEnd_data() {
    QTest::addColumn<QString>("widest");
    QTest::newRow("two-byte characters") << QStringLiteral("あ");
    QTest::newRow("replacement characters") << QStringLiteral("\uFFFD");
    QTest::newRow("six-digit references") << QStringLiteral("\U0010FFFF");
  }
  void widestLinesAtTheBufferEnd() {
    QFETCH(QString, widest);
    constexpr qsizetype kBuffer = 64 * 1024;  // what the page file keeps for its lines
    PageSettings s = InitialSettings();
    s.BodyLines = {widest};
    const qsizetype bytes = PageLines(s).at(33).size() - qstrlen("<br>");
    for (qsizetype over = -8; over <= 8; ++over) {
      s.BodyLines = {widest.repeated(kBuffer / bytes + over), QStringLiteral("x")};
      PageFile file;
      WritePage(file, Path("widest.htm"), s);
      QVERIFY2(ReadFile(Path("widest.htm")) == Joined(PageLines(s)),
               qPrintable(QString::number(kBuffer / bytes + over)));
    }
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
    QCOMPARE(OpenDescriptors(), descriptors);
    CheckStillWorks(file);
  }

  // A read-only file system, as a read-only folder or medium is: access denied (code 5), for a
  // new page and for one that is there, which stays as it was.
  void readOnlyFileSystem() {
    const QString mount = Path("readonly");
    QVERIFY(QDir().mkpath(mount));
    const QByteArray where = QFile::encodeName(mount);
    if (::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
      QSKIP(qPrintable(QStringLiteral("cannot mount a file system here (%1); not tried")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    const auto unmount = qScopeGuard([&] { umount2(where.constData(), MNT_DETACH); });
    PageFile file;
    WritePage(file, mount + "/old.htm", InitialSettings());
    const QByteArray old = ReadFile(mount + "/old.htm");
    QCOMPARE(::mount("tmpfs", where.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
    for (const QString& name : {mount + "/new.htm", mount + "/old.htm"}) {
      const Failure failure = Catch([&] { WritePage(file, name, InitialSettings()); });
      QCOMPARE(failure.code, 5);
      QCOMPARE(failure.message, QStringLiteral("ファイルへのアクセスが拒否されました"));
    }
    QCOMPARE(ReadFile(mount + "/old.htm"), old);
    QVERIFY(!QFile::exists(mount + "/new.htm"));
  }

  // A writer holding the page with a lock of any kind: code 32, and its bytes untouched.
  void lockedByAnotherWriter_data() {
    QTest::addColumn<QString>("lock");
    QTest::newRow("flock") << "flock";
    QTest::newRow("fcntl record lock") << "fcntl";
    QTest::newRow("lockf on the first bytes") << "lockf";
  }
  void lockedByAnotherWriter() {
    QFETCH(QString, lock);
    const QString name = Path("locked.htm");
    WriteBytes(name, "kept");
    int ready[2];
    QCOMPARE(pipe2(ready, O_CLOEXEC), 0);
    const pid_t holder = fork();
    if (holder == 0) {
      const int fd = open(QFile::encodeName(name).constData(), O_RDWR | O_CLOEXEC);
      struct flock whole {};
      whole.l_type = F_WRLCK;
      whole.l_whence = SEEK_SET;
      const bool locked = lock == "flock"   ? flock(fd, LOCK_EX) == 0
                          : lock == "fcntl" ? fcntl(fd, F_SETLK, &whole) == 0
                                            : lockf(fd, F_TLOCK, 2) == 0;
      if (!locked || write(ready[1], "x", 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    QCOMPARE(read(ready[0], &byte, 1), ssize_t(1));
    close(ready[0]);

    const QStringList entries = Entries(dir_.path());
    const int descriptors = OpenDescriptors();
    PageFile file;
    const Failure failure = Catch([&] { WritePage(file, name, InitialSettings()); });
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    QCOMPARE(failure.code, 32);
    QCOMPARE(failure.message, QStringLiteral("I/O エラー (32)"));
    QCOMPARE(ReadFile(name), QByteArray("kept"));
    QCOMPARE(Entries(dir_.path()), entries);
    QCOMPARE(OpenDescriptors(), descriptors);
    WritePage(file, name, InitialSettings());  // free once the holder has gone
    QCOMPARE(ReadFile(name), ReadFile(defaultPage_));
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

  void readOnlyFile() {
    const QString name = Path("readonly.htm");
    WriteBytes(name, "old");
    QVERIFY(QFile::setPermissions(name, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    chmod(QFile::encodeName(dir_.path()).constData(), 0755);
    const int result = AsNobody([&] {
      PageFile file;
      const Failure failure = Catch([&] { WritePage(file, name, InitialSettings()); });
      return failure.code == 5 &&
                     failure.message == QStringLiteral("ファイルへのアクセスが拒否されました")
                 ? 0
                 : 1;
    });
    if (result == 200) QSKIP("cannot switch to an unprivileged user here");
    QCOMPARE(result, 0);
    QCOMPARE(ReadFile(name), QByteArray("old"));
  }

  // Every write of a page over an earlier one fails in turn: the right error, the earlier page
  // byte for byte as it was, nothing left in the folder or open, and the same writer fine
  // afterwards.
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
    const PageSettings s = LongSettings(10000);

    std::vector<size_t> sizes;
    PageFile counting([&](int fd, const void* data, size_t size) {
      sizes.push_back(size);
      return ::write(fd, data, size);
    });
    WritePage(counting, Path("count.htm"), s);
    QVERIFY(sizes.size() >= 4);

    const QString name = Path("faulty.htm");
    const QByteArray old = "the earlier page\r\n";
    WriteBytes(name, old);
    for (size_t fail = 0; fail < sizes.size(); ++fail) {
      size_t call = 0;
      PageFile file([&](int fd, const void* data, size_t size) -> ssize_t {
        if (call++ != fail) return ::write(fd, data, size);
        if (error == 0) return ::write(fd, data, size / 2);
        errno = error;
        return -1;
      });
      const QStringList entries = Entries(dir_.path());
      const int descriptors = OpenDescriptors();
      const Failure failure = Catch([&] { WritePage(file, name, s); });
      QCOMPARE(failure.code, code);
      QCOMPARE(failure.message, message);
      QCOMPARE(OpenDescriptors(), descriptors);
      QCOMPARE(ReadFile(name), old);
      QCOMPARE(Entries(dir_.path()), entries);
      CheckStillWorks(file);
    }
  }

  // A write that the file size limit stops in the middle of the page: a new page keeps what was
  // written before the failure, an earlier page stays as it was.
  void failureMidPage_data() {
    QTest::addColumn<QByteArray>("old");  // empty: no page there before
    QTest::newRow("new page") << QByteArray();
    QTest::newRow("earlier page") << QByteArray("the earlier page\r\n");
  }
  void failureMidPage() {
    QFETCH(QByteArray, old);
    const PageSettings s = LongSettings(20000);
    const QString name = Path("partial.htm");
    QFile::remove(name);
    if (!old.isEmpty()) WriteBytes(name, old);
    const QStringList entries = Entries(dir_.path());
    constexpr rlim_t kLimit = 100000;

    const pid_t child = fork();
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{kLimit, kLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
      const int descriptors = OpenDescriptors();
      PageFile file;
      const Failure failure = Catch([&] { WritePage(file, name, s); });
      _exit(OpenDescriptors() == descriptors ? failure.code : 255);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 101);

    const QByteArray written = ReadFile(name);
    if (old.isEmpty()) {
      QCOMPARE(written.size(), qsizetype(kLimit));
      QVERIFY(WholePage(s).startsWith(written));
    } else {
      QCOMPARE(written, old);
      QCOMPARE(Entries(dir_.path()), entries);
    }
  }

  // The page keeps its mode, owner and group, the symbolic link that names it and its other
  // names: replaced by a new file, or written in place (a second name). Either way a failed
  // write leaves it whole.
  void keepsWhatThePageHas_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("unusual mode") << "mode" << true;
    QTest::newRow("other owner and group") << "owner" << true;
    QTest::newRow("symbolic link into another folder") << "symlink" << true;
    QTest::newRow("second hard link") << "hardlink" << false;
  }
  void keepsWhatThePageHas() {
    QFETCH(QString, kind);
    QFETCH(bool, replaced);
    if (kind == "owner" && geteuid() != 0) QSKIP("only root can give the page another owner");
    QTemporaryDir folder;
    const QString name = folder.filePath("page.htm");  // as typed
    QString held = name;                               // the file that holds the page
    if (kind == "symlink") {
      QVERIFY(QDir(folder.path()).mkdir("real"));
      held = folder.filePath("real/target.htm");
    }
    const QByteArray old = "old page\r\n";
    WriteBytes(held, old);
    const QByteArray heldPath = QFile::encodeName(held);
    if (kind == "owner") QCOMPARE(chown(heldPath.constData(), 65534, 65534), 0);
    QCOMPARE(chmod(heldPath.constData(), kind == "symlink" || kind == "hardlink" ? 0604 : 02741),
             0);
    if (kind == "symlink") QCOMPARE(symlink("real/target.htm", QFile::encodeName(name)), 0);
    if (kind == "hardlink")
      QCOMPARE(link(heldPath.constData(), QFile::encodeName(folder.filePath("other.htm"))), 0);
    const struct stat before = Stat(held);
    const QStringList entries = Entries(folder.path());
    const QStringList realEntries = Entries(folder.filePath("real"));

    PageFile failing([](int, const void*, size_t) -> ssize_t {
      errno = ENOSPC;
      return -1;
    });
    QCOMPARE(Catch([&] { WritePage(failing, name, InitialSettings()); }).code, 101);
    QCOMPARE(ReadFile(held), old);
    QCOMPARE(Entries(folder.path()), entries);
    QCOMPARE(Entries(folder.filePath("real")), realEntries);

    PageFile file;
    WritePage(file, name, InitialSettings());
    QCOMPARE(ReadFile(held), ReadFile(defaultPage_));
    const struct stat after = Stat(held);
    QCOMPARE(after.st_ino != before.st_ino, replaced);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(Entries(folder.path()), entries);
    QCOMPARE(Entries(folder.filePath("real")), realEntries);
    if (kind == "symlink") QCOMPARE(QFileInfo(name).symLinkTarget(), held);
    if (kind == "hardlink")
      QCOMPARE(ReadFile(folder.filePath("other.htm")), ReadFile(defaultPage_));
  }

  // Where a new file could not keep the page's owner, or the folder takes no new file, the page
  // is written in place, as the same file.
  void writtenInPlaceWhereItCannotBeReplaced_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder takes no new file") << "folder";
    QTest::newRow("another user's writable page") << "owner";
  }
  void writtenInPlaceWhereItCannotBeReplaced() {
    QFETCH(QString, kind);
    if (geteuid() != 0) QSKIP("needs root to set up a page and folder of different owners");
    QTemporaryDir folder;
    const QString name = folder.filePath("page.htm");
    const QByteArray path = QFile::encodeName(name);
    WriteBytes(name, "old page\r\n");
    chmod(QFile::encodeName(folder.path()).constData(), kind == "folder" ? 0755 : 0777);
    chmod(path.constData(), kind == "folder" ? 0644 : 0666);
    if (kind == "folder") QCOMPARE(chown(path.constData(), 65534, 65534), 0);
    const struct stat before = Stat(name);

    const int result = AsNobody([&] {
      PageFile file;
      return Catch([&] { WritePage(file, name, InitialSettings()); }).code;
    });
    if (result == 200) QSKIP("cannot switch to an unprivileged user here");
    QCOMPARE(result, 0);
    QCOMPARE(ReadFile(name), ReadFile(defaultPage_));
    const struct stat after = Stat(name);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(Entries(folder.path()), QStringList{"page.htm"});
  }

  // The page goes to the file as it is made, through a buffer of 64 KiB, and is never held whole;
  // where an existing page is written in place, a first pass only counts its bytes.
  void streamsThePage_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("new page") << "new";
    QTest::newRow("replaced page") << "replaced";
    QTest::newRow("page written in place") << "hardlink";
  }
  void streamsThePage() {
    QFETCH(QString, kind);
    QTemporaryDir folder;
    const QString name = folder.filePath("page.htm");
    if (kind != "new") WriteBytes(name, "old page\r\n");
    if (kind == "hardlink")
      QCOMPARE(link(QFile::encodeName(name).constData(),
                    QFile::encodeName(folder.filePath("other.htm")).constData()),
               0);
    const PageSettings s = LongSettings(20000);
    int passes = 0;
    qsizetype handed = 0;
    qsizetype handedAtFirstWrite = -1;
    size_t largest = 0;
    PageFile file([&](int fd, const void* data, size_t size) {
      if (handedAtFirstWrite < 0) handedAtFirstWrite = handed;
      largest = std::max(largest, size);
      return ::write(fd, data, size);
    });
    file.Write(name, [&](LineSink& sink) {
      ++passes;
      handed = 0;
      PageTemplate page(sink);
      page.WriteHead(s);
      for (const QString& line : s.BodyLines) {
        page.WriteBodyLine(line);
        ++handed;
      }
      page.WriteFoot();
    });
    QCOMPARE(ReadFile(name), WholePage(s));
    QCOMPARE(passes, kind == "hardlink" ? 2 : 1);
    QVERIFY2(handedAtFirstWrite >= 0 && handedAtFirstWrite < s.BodyLines.size() / 4,
             qPrintable(QString::number(handedAtFirstWrite)));
    QVERIFY(largest <= 64 * 1024);
  }

  // The replacement's bytes are on the disk before it takes the page's name; a sync that fails
  // stops the write, with the old page as it was and nothing left beside it.
  void syncedBeforeTheRename() {
    QTemporaryDir folder;
    const QString name = folder.filePath("page.htm");
    const QByteArray old = "old page\r\n";
    WriteBytes(name, old);
    QStringList calls;
    PageFile file(
        &::write,
        [&](const char* from, const char* to) {
          calls << "rename";
          return ::rename(from, to);
        },
        [&](int fd) {
          calls << "sync";
          return ::fsync(fd);
        });
    WritePage(file, name, InitialSettings());
    QCOMPARE(calls, (QStringList{"sync", "rename"}));
    QCOMPARE(ReadFile(name), ReadFile(defaultPage_));

    WriteBytes(name, old);
    PageFile failing(&::write, &::rename, [](int) {
      errno = EIO;
      return -1;
    });
    const Failure failure = Catch([&] { WritePage(failing, name, InitialSettings()); });
    QCOMPARE(failure.code, 5);
    QCOMPARE(ReadFile(name), old);
    QCOMPARE(Entries(folder.path()), QStringList{"page.htm"});
  }

  // A full disk stops a write before a byte of the old page changes, wherever the page must be
  // written in place (and where it is replaced); once there is room, the same file takes the
  // whole new page and nothing of the old one is left.
  void fullDisk_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("group the user is not in") << "group";
    QTest::newRow("second hard link") << "hardlink";
    QTest::newRow("folder takes no new file") << "folder";
    QTest::newRow("file mounted over the page") << "mount";
    QTest::newRow("replaced") << "replace";
  }
  void fullDisk() {
    QFETCH(QString, kind);
    if (geteuid() != 0) QSKIP("needs root to mount a small file system");
    QTemporaryDir dir;
    const QByteArray disk = QFile::encodeName(dir.path());
    if (mount("tmpfs", disk.constData(), "tmpfs", 0, "size=64k,mode=0755") != 0)
      QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here (%1); not tried")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    const auto unmount = qScopeGuard([&] { umount2(disk.constData(), MNT_DETACH); });
    const QString folder = dir.filePath("site");
    QVERIFY(QDir().mkdir(folder));
    const QString name = folder + "/page.htm";
    const QString held = kind == "mount" ? dir.filePath("source.htm") : name;
    QByteArray old;
    while (old.size() < 997) old += "an older line of the page\r\n";
    old.truncate(997);
    WriteBytes(held, old);
    const QByteArray folderPath = QFile::encodeName(folder);
    const QByteArray heldPath = QFile::encodeName(held);
    const QByteArray namePath = QFile::encodeName(name);
    // The user is nobody where the case needs one: root may do what these folders refuse.
    const bool asNobody = kind == "group" || kind == "folder";
    if (kind == "group") {
      QCOMPARE(chown(folderPath.constData(), 65534, 65534), 0);
      QCOMPARE(chown(heldPath.constData(), 65534, 0), 0);
      QCOMPARE(chmod(heldPath.constData(), 0664), 0);
    }
    if (kind == "folder") QCOMPARE(chown(heldPath.constData(), 65534, 65534), 0);
    if (kind == "hardlink")
      QCOMPARE(link(heldPath.constData(), QFile::encodeName(folder + "/other.htm")), 0);
    if (kind == "mount") {
      WriteBytes(name, "covered\r\n");
      if (mount(heldPath.constData(), namePath.constData(), nullptr, MS_BIND, nullptr) != 0)
        QSKIP("cannot bind-mount a file here; not tried");
    }
    const auto unmountPage = qScopeGuard([&] {
      if (kind == "mount") umount2(namePath.constData(), MNT_DETACH);
    });
    const struct stat before = Stat(held);
    const QStringList entries = Entries(folder);

    // Every block of the file system taken.
    const QString filler = dir.filePath("filler");
    {
      QFile fill(filler);
      QVERIFY(fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
      const QByteArray block(4096, 'x');
      while (fill.write(block) == block.size()) {
      }
    }
    const PageSettings s = LongSettings(1000);  // some 25,000 bytes
    QVERIFY(WholePage(s).size() > 20000);
    const auto write = [&] {
      const auto body = [&] {
        PageFile file;
        return Catch([&] { WritePage(file, name, s); }).code;
      };
      return asNobody ? AsNobody(body) : body();
    };
    const int failed = write();
    if (failed == 200) QSKIP("cannot switch to an unprivileged user here");
    QCOMPARE(failed, 101);
    QCOMPARE(ReadFile(held), old);
    QCOMPARE(Entries(folder), entries);

    QVERIFY(QFile::remove(filler));
    QCOMPARE(write(), 0);
    QCOMPARE(ReadFile(held), WholePage(s));
    QCOMPARE(Stat(held).st_ino == before.st_ino, kind != "replace");
    QCOMPARE(Entries(folder), entries);
  }

  // The page's ACL and extended attributes go with it, and the folder's default ACL does not
  // come to it: nobody may read or write the new page who could not before. Where the page's
  // owner may not set an attribute that the page has, the page is written in place.
  void keepsWhoMayReadOrWrite_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("ACL with a named user") << "acl" << false;
    QTest::newRow("user attribute") << "user" << false;
    QTest::newRow("folder's default ACL, none on the page") << "default" << false;
    QTest::newRow("attribute the owner may not set") << "security" << true;
  }
  void keepsWhoMayReadOrWrite() {
    QFETCH(QString, kind);
    QFETCH(bool, inPlace);
    if (geteuid() != 0) QSKIP("needs root to give the page to an unprivileged owner");
    QTemporaryDir folder;
    const QString name = folder.filePath("page.htm");
    const QByteArray path = QFile::encodeName(name);
    WriteBytes(name, "old page\r\n");
    QCOMPARE(chown(path.constData(), 65534, 65534), 0);
    QCOMPARE(chmod(path.constData(), 0640), 0);
    QCOMPARE(chmod(QFile::encodeName(folder.path()).constData(), 0777), 0);
    // The group bits of a mode with an ACL are its mask: rw here, although the owning group
    // may only read.
    const QByteArray acl = PosixAcl({{ACL_USER_OBJ, ACL_READ | ACL_WRITE},
                                     {ACL_USER, ACL_READ | ACL_WRITE, 1},
                                     {ACL_GROUP_OBJ, ACL_READ},
                                     {ACL_MASK, ACL_READ | ACL_WRITE},
                                     {ACL_OTHER, 0}});
    const QByteArray inherited = PosixAcl(
        {{ACL_USER_OBJ, 7}, {ACL_USER, 7, 1}, {ACL_GROUP_OBJ, 7}, {ACL_MASK, 7}, {ACL_OTHER, 7}});
    const auto set = [](const QString& file, const char* attribute, const QByteArray& value) {
      return setxattr(QFile::encodeName(file).constData(), attribute, value.constData(),
                      size_t(value.size()), 0);
    };
    const int made = kind == "acl"       ? set(name, "system.posix_acl_access", acl)
                     : kind == "user"    ? set(name, "user.sheetloom-test", "kept")
                     : kind == "default" ? set(folder.path(), "system.posix_acl_default", inherited)
                                         : set(name, "security.sheetloom-test", "kept");
    if (made != 0)
      QSKIP(qPrintable(QStringLiteral("this file system takes no such attribute (%1)")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    const struct stat before = Stat(name);
    const QStringList attributes = Attributes(name);

    const int result = AsNobody([&] {
      PageFile file;
      return Catch([&] { WritePage(file, name, InitialSettings()); }).code;
    });
    if (result == 200) QSKIP("cannot switch to an unprivileged user here");
    QCOMPARE(result, 0);
    QCOMPARE(ReadFile(name), ReadFile(defaultPage_));
    const struct stat after = Stat(name);
    QCOMPARE(Attributes(name), attributes);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    if (inPlace) QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(Entries(folder.path()), QStringList{"page.htm"});
  }

  // Nothing of the old page is open while the replacement takes its name, since some file
  // systems lose a file that is open when a rename over it fails. A failed rename leaves the
  // old page; one refused because the name cannot be renamed onto writes the page in place.
  void renameOutcomes_data() {
    QTest::addColumn<int>("error");  // what the rename gives; 0: it succeeds
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("succeeds") << 0 << 0 << QString() << false;
    QTest::newRow("device error") << EIO << 5 << "I/O エラー (5)" << false;
    QTest::newRow("busy name") << EBUSY << 0 << QString() << true;
    QTest::newRow("other file system") << EXDEV << 0 << QString() << true;
  }
  void renameOutcomes() {
    QFETCH(int, error);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(bool, inPlace);
    QTemporaryDir folder;
    const QString name = folder.filePath("page.htm");
    const QByteArray old = "old page\r\n";
    WriteBytes(name, old);
    const struct stat before = Stat(name);

    int renames = 0;
    bool heldOpen = true;
    PageFile file(&::write, [&](const char* from, const char* to) {
      ++renames;
      heldOpen = HeldOpen(before);
      if (!error) return ::rename(from, to);
      errno = error;
      return -1;
    });
    const int descriptors = OpenDescriptors();
    const Failure failure = Catch([&] { WritePage(file, name, LongSettings(1000)); });
    QCOMPARE(renames, 1);
    QVERIFY(!heldOpen);
    QCOMPARE(failure.code, code);
    QCOMPARE(failure.message, message);
    QCOMPARE(ReadFile(name), code ? old : WholePage(LongSettings(1000)));
    if (inPlace) QCOMPARE(Stat(name).st_ino, before.st_ino);
    QCOMPARE(Entries(folder.path()), QStringList{"page.htm"});
    QCOMPARE(OpenDescriptors(), descriptors);
  }

  // A file bind-mounted over the page's name, even one of the same file system, cannot be
  // renamed onto: the page goes into it in place.
  void bindMountedPage() {
    QTemporaryDir folder;
    const QString name = folder.filePath("page.htm");
    const QString source = folder.filePath("source.htm");
    WriteBytes(name, "covered\r\n");
    WriteBytes(source, "old page\r\n");
    const QByteArray where = QFile::encodeName(name);
    if (mount(QFile::encodeName(source).constData(), where.constData(), nullptr, MS_BIND,
              nullptr) != 0)
      QSKIP(qPrintable(QStringLiteral("cannot bind-mount a file here (%1); not tried")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    const auto unmount = qScopeGuard([&] { umount2(where.constData(), MNT_DETACH); });

    PageFile file;
    QCOMPARE(Catch([&] { WritePage(file, name, InitialSettings()); }).code, 0);
    QCOMPARE(ReadFile(source), ReadFile(defaultPage_));
    QCOMPARE(Entries(folder.path()), (QStringList{"page.htm", "source.htm"}));
  }

  // A write killed on the way leaves the old page whole. Its replacement has no name until
  // it is complete; where it has one (on a file system without unnamed files, or at the
  // rename), the next write in the folder removes it.
  void killedWrite_data() {
    QTest::addColumn<bool>("fuse");
    QTest::addColumn<bool>("atRename");
    QTest::newRow("while writing") << false << false;
    QTest::newRow("at the rename") << false << true;
    QTest::newRow("while writing, on FUSE") << true << false;
    QTest::newRow("at the rename, on FUSE") << true << true;
  }
  void killedWrite() {
    QFETCH(bool, fuse);
    QFETCH(bool, atRename);
    QTemporaryDir local;
    FuseMount* mount = nullptr;
    std::unique_ptr<FuseMount> fuseMount;
    if (fuse) {
      fuseMount = std::make_unique<FuseMount>();
      if (!fuseMount->Reason().isEmpty()) QSKIP(qPrintable(fuseMount->Reason()));
      mount = fuseMount.get();
    }
    const QString name = mount ? mount->Mounted("page.htm") : local.filePath("page.htm");
    const QString folder = mount ? mount->Backing("") : local.path();
    const QByteArray old = "old page\r\n";
    WriteBytes(name, old);
    KillWhileWriting(name, atRename);
    QCOMPARE(ReadFile(name), old);
    if (!mount && !atRename) QCOMPARE(Entries(folder), QStringList{"page.htm"});

    PageFile file;
    WritePage(file, name, InitialSettings());
    QCOMPARE(ReadFile(name), ReadFile(defaultPage_));
    // On FUSE, a file that was open when it was removed goes once libfuse hears it closed.
    QTRY_COMPARE(Entries(folder), QStringList{"page.htm"});
  }

  // A write killed at the rename leaves its replacement under a name, which the next write of
  // the page removes; but not one still being written (locked), nor another user's.
  void leftoversThatStay_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("still being written") << "locked";
    QTest::newRow("another user's") << "owner";
  }
  void leftoversThatStay() {
    QFETCH(QString, kind);
    if (kind == "owner" && geteuid() != 0) QSKIP("only root can make a file of another user");
    QTemporaryDir folder;
    const QString name = folder.filePath("page.htm");
    WriteBytes(name, "old page\r\n");
    KillWhileWriting(name, true);
    QStringList entries = Entries(folder.path());
    entries.removeOne("page.htm");
    QCOMPARE(entries.size(), 1);
    const QString leftover = entries.first();
    const QByteArray path = QFile::encodeName(folder.filePath(leftover));
    if (kind == "owner") QCOMPARE(chown(path.constData(), 65534, 65534), 0);
    const int held = open(path.constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(held >= 0);
    if (kind == "locked") QCOMPARE(flock(held, LOCK_EX), 0);

    PageFile file;
    WritePage(file, name, InitialSettings());
    close(held);
    QCOMPARE(ReadFile(name), ReadFile(defaultPage_));
    QCOMPARE(Entries(folder.path()), (QStringList{leftover, "page.htm"}));
  }

  // On FUSE with libfuse's default options, a file still open when a rename takes its name is
  // kept under a hidden name that goes when it is closed: the old page must not be open then.
  // A refused rename (a busy name, another file system) writes the page in place.
  void renameOnFuse_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("rename fails") << EIO << 5 << "I/O エラー (5)";
    QTest::newRow("name busy") << EBUSY << 0 << QString();
    QTest::newRow("other file system") << EXDEV << 0 << QString();
  }
  void renameOnFuse() {
    QFETCH(int, error);
    QFETCH(int, code);
    QFETCH(QString, message);
    FuseMount mount;
    if (!mount.Reason().isEmpty()) QSKIP(qPrintable(mount.Reason()));
    const QString name = mount.Mounted("page.htm");
    const QByteArray old = "old page\r\n";
    WriteBytes(name, old);

    mount.FailRenames(error);
    const int descriptors = OpenDescriptors();
    PageFile file;
    const Failure failure = Catch([&] { WritePage(file, name, InitialSettings()); });
    QCOMPARE(failure.code, code);
    QCOMPARE(failure.message, message);
    QCOMPARE(OpenDescriptors(), descriptors);
    QCOMPARE(ReadFile(mount.Backing("page.htm")), code ? old : ReadFile(defaultPage_));
    QTRY_COMPARE(Entries(mount.Backing("")), QStringList{"page.htm"});

    mount.FailRenames(0);
    WritePage(file, name, LongSettings(100));
    QCOMPARE(ReadFile(mount.Backing("page.htm")), WholePage(LongSettings(100)));
    QTRY_COMPARE(Entries(mount.Backing("")), QStringList{"page.htm"});
  }

  // A FIFO holds the window only so long, however its reader reads: a reader that keeps up
  // gets the whole page; one that takes nothing, or takes it too slowly (4 KiB every half
  // second), gets it cut off with a message; one that leaves stops the write too.
  void fifoReaders_data() {
    QTest::addColumn<QString>("reader");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("keeps up") << "steady" << 0 << QString();
    QTest::newRow("reads slowly") << "slow" << 11 << "I/O エラー (11)";
    QTest::newRow("never reads") << "idle" << 11 << "I/O エラー (11)";
    QTest::newRow("leaves early") << "leaves" << 32 << "I/O エラー (32)";
  }
  void fifoReaders() {
    QFETCH(QString, reader);
    QFETCH(int, code);
    QFETCH(QString, message);
    const PageSettings s = LongSettings(10000);  // several times what a pipe holds
    const QString name = Path("reader-fifo");
    QFile::remove(name);
    QCOMPARE(mkfifo(QFile::encodeName(name).constData(), 0666), 0);
    const int descriptors = OpenDescriptors();
    const int in = open(QFile::encodeName(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(in >= 0);

    QByteArray received;
    std::atomic<bool> done = false;
    std::thread thread([&] {
      if (reader == "idle") return;
      static char chunk[65536];
      // One that keeps up reads to the end of the page; the others until the write is over.
      while (reader == "steady" || !done) {
        pollfd ready{in, POLLIN, 0};
        poll(&ready, 1, 10);
        const ssize_t n = read(in, chunk, reader == "slow" ? 4096 : sizeof chunk);
        if (n > 0) received.append(chunk, n);
        if (n == 0 && (done || !received.isEmpty())) return;  // the writer has closed
        if (reader == "leaves" && received.size() >= 1000) {
          close(in);
          return;
        }
        if (reader == "slow" && n > 0)
          for (int i = 0; i < 50 && !done; ++i) usleep(10000);
      }
    });
    PageFile file;
    const auto start = std::chrono::steady_clock::now();
    const Failure failure = Catch([&] { WritePage(file, name, s); });
    const auto waited = std::chrono::steady_clock::now() - start;
    done = true;
    thread.join();
    // The window waits with the write: it gives up after about a second, not many times that.
    QVERIFY2(waited < std::chrono::seconds(4),
             qPrintable(QString::number(std::chrono::duration<double>(waited).count())));
    if (reader != "leaves") close(in);
    QCOMPARE(OpenDescriptors(), descriptors);
    QCOMPARE(failure.code, code);
    QCOMPARE(failure.message, message);
    if (reader == "steady") QCOMPARE(received, WholePage(s));
    if (reader == "slow") QVERIFY(WholePage(s).startsWith(received));
  }
};

QTEST_GUILESS_MAIN(TestPageFile)
#include "test_page_file.moc"
