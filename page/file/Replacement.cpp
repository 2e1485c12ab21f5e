#include "Replacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QList>
#include <cerrno>
#include <cstdlib>

namespace PageReplacement {

// The name's own folder goes to the disk too, so that the new name survives a crash. The page is
// already in place by then, so a folder that cannot be synced is no failure of the page.
void SyncFolder(const QByteArray& folder) {
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

QByteArray FolderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash <= 0 ? QByteArray("/") : path.left(slash);
}

static QByteArray InFolder(const QByteArray& folder, const QByteArray& name) {
  return folder + (folder.endsWith('/') ? "" : "/") + name;
}

// Replacements are named ".sheetloom-" and six letters or digits. The first name tried is the
// same for every write of a page, made from the page's file name, so that a write finds what a
// killed one left without reading the folder; where it is taken, random names follow.
constexpr char kTempPrefix[] = ".sheetloom-";
constexpr int kTempSuffixLength = 6;
constexpr char kTempLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr quint32 kTempLetterCount = sizeof kTempLetters - 1;
constexpr int kTempAttempts = 16;

static QByteArray TempPath(const QByteArray& target, int attempt) {
  quint64 hash = 14695981039346656037ull;  // FNV-1a
  for (const char c : target.mid(target.lastIndexOf('/') + 1))
    hash = (hash ^ quint8(c)) * 1099511628211ull;
  QByteArray name(kTempPrefix);
  for (int i = 0; i < kTempSuffixLength; ++i, hash /= kTempLetterCount)
    name +=
        kTempLetters[attempt == 0 ? hash % kTempLetterCount : arc4random_uniform(kTempLetterCount)];
  return InFolder(FolderOf(target), name);
}

static QByteArray ProcPath(int fd) { return "/proc/self/fd/" + QByteArray::number(fd); }

// Whether a file is mounted over the page's name (a bind mount, perhaps of a file of the same
// file system), which no rename can replace.
bool MountedOver(int page, const QByteArray& folder, const struct stat& info) {
  struct stat folderInfo {};
  if (::stat(folder.constData(), &folderInfo) != 0 || folderInfo.st_dev != info.st_dev) return true;
  struct statx pageMount {};
  struct statx folderMount {};
  return ::statx(page, "", AT_EMPTY_PATH, STATX_MNT_ID, &pageMount) == 0 &&
         ::statx(AT_FDCWD, folder.constData(), 0, STATX_MNT_ID, &folderMount) == 0 &&
         (pageMount.stx_mask & folderMount.stx_mask & STATX_MNT_ID) &&
         pageMount.stx_mnt_id != folderMount.stx_mnt_id;
}

// A replacement is locked for as long as its writer lives. One at the page's first temp name
// that is not was left by a write that was killed (between naming and renaming it, or anywhere
// on a file system without unnamed files), and goes. Only a plain file of this user's is touched.
static void RemoveLeftover(const QByteArray& temp) {
  struct stat named {};
  if (::lstat(temp.constData(), &named) != 0 || !S_ISREG(named.st_mode) ||
      named.st_uid != ::geteuid() || named.st_nlink != 1)
    return;
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(temp.constData(), O_RDONLY | kFlags);
  if (fd < 0 && errno == EACCES) fd = ::open(temp.constData(), O_WRONLY | kFlags);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_dev == named.st_dev && info.st_ino == named.st_ino &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0)
    ::unlink(temp.constData());
  ::close(fd);
}

// The replacement beside the page, locked while it is written. It has no name until it is
// complete (O_TMPFILE), so that a write that is killed leaves nothing. Where the file system has
// no unnamed files it is named at once, and the next write's RemoveLeftover takes what a killed
// one left. Returns -1 with errno set where no file could be made.
int MakeTemp(const QByteArray& target, QByteArray& named) {
  named.clear();
  RemoveLeftover(TempPath(target, 0));
  int fd = ::open(FolderOf(target).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) {
    // It is named through /proc at Close; without /proc it could not be.
    if (::access(ProcPath(fd).constData(), F_OK) == 0) {
      ::flock(fd, LOCK_EX | LOCK_NB);
      return fd;
    }
    ::close(fd);
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return -1;
  }
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    const QByteArray temp = TempPath(target, attempt);
    fd = ::open(temp.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    named = temp;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // Where files take no locks they are never taken for leftovers either.
      if (errno != EWOULDBLOCK) return fd;
    } else {
      // Another writer's RemoveLeftover may have taken it before it was locked.
      struct stat info {};
      if (::fstat(fd, &info) == 0 && info.st_nlink > 0) return fd;
    }
    ::close(fd);
    named.clear();
  }
  errno = EEXIST;
  return -1;
}

// Gives the finished unnamed replacement a name beside the page, for rename to move onto it.
bool NameTemp(int fd, const QByteArray& target, QByteArray& named) {
  const QByteArray proc = ProcPath(fd);
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    const QByteArray temp = TempPath(target, attempt);
    if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, temp.constData(), AT_SYMLINK_FOLLOW) == 0) {
      named = temp;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// The names of a file's extended attributes; none where its file system has none.
static bool AttributeNames(int fd, QList<QByteArray>& names) {
  names.clear();
  QByteArray list;
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    if (size == 0) return true;
    list.resize(size);
    const ssize_t got = ::flistxattr(fd, list.data(), size_t(size));
    if (got >= 0) {
      list.resize(got);
      break;
    }
    if (errno != ERANGE) return false;  // ERANGE: it grew meanwhile
  }
  for (const QByteArray& name : list.split('\0'))
    if (!name.isEmpty()) names << name;
  return true;
}

static bool AttributeValue(int fd, const QByteArray& name, QByteArray& value) {
  for (;;) {
    const ssize_t size = ::fgetxattr(fd, name.constData(), nullptr, 0);
    if (size < 0) return false;
    value.resize(size);
    const ssize_t got = ::fgetxattr(fd, name.constData(), value.data(), size_t(size));
    if (got >= 0) {
      value.resize(got);
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

// Every extended attribute of the page, its ACL (system.posix_acl_access) among them, and none
// that the new file got of its own, such as its folder's default ACL.
static bool CopyAttributes(int from, int to) {
  QList<QByteArray> wanted;
  QList<QByteArray> present;
  if (!AttributeNames(from, wanted) || !AttributeNames(to, present)) return false;
  for (const QByteArray& name : present)
    if (!wanted.contains(name) && ::fremovexattr(to, name.constData()) != 0) return false;
  QByteArray value;
  QByteArray had;
  for (const QByteArray& name : wanted) {
    if (!AttributeValue(from, name, value)) return false;
    // One that the new file has already (a security label) is set only where it differs.
    if (present.contains(name) && AttributeValue(to, name, had) && had == value) continue;
    if (::fsetxattr(to, name.constData(), value.constData(), size_t(value.size()), 0) != 0)
      return false;
  }
  return true;
}

// The new file takes the page's owner, group, mode and extended attributes, so that nobody may
// read or write it who could not read or write the page. False where any of that cannot be had.
bool KeepWhatThePageHas(int page, int temp, const struct stat& info) {
  struct stat made {};
  if (::fstat(temp, &made) != 0) return false;
  // Owner first: changing it clears the set-user and set-group bits that the mode restores.
  if ((made.st_uid != info.st_uid || made.st_gid != info.st_gid) &&
      ::fchown(temp, info.st_uid, info.st_gid) != 0)
    return false;
  if (::fchmod(temp, info.st_mode & 07777) != 0 || !CopyAttributes(page, temp)) return false;
  // An ACL sets the mode's group bits too, and may clear the set-group bit.
  return ::fstat(temp, &made) == 0 && made.st_mode == info.st_mode && made.st_uid == info.st_uid &&
         made.st_gid == info.st_gid;
}

}  // namespace PageReplacement
