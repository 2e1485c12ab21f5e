/*
 * Opens, creates and removes files of one folder through its descriptor, so that what was checked
 * is also what is used. OpenFolder makes the folder and returns the descriptor that the other
 * functions take; OpenOwnFile checks each file after opening it, and CreateOwnFile builds on that.
 * RunWithPatience runs slow steps on a detached thread with its own copy of the descriptor.
 */
#include "OwnFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

using namespace Qt::Literals::StringLiterals;

QByteArray Encoded(const QString& path) { return QFile::encodeName(path); }

namespace {

// Creates every missing folder of the path with mode 0700, as the state folder's are made.
int MakeFolders(const QByteArray& path) {
  for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
    const QByteArray prefix = slash < 0 ? path : path.left(slash);
    if (!prefix.isEmpty() && ::mkdir(prefix.constData(), 0700) != 0 && errno != EEXIST)
      return errno;
    if (slash < 0) break;
  }
  return 0;
}

}  // namespace

// `refusal` must point to an empty string: whether it is still empty after the checks decides
// between success and failure.
int OpenFolder(const QByteArray& path, QString* refusal) {
  if (const int failed = MakeFolders(path)) {
    *refusal = qt_error_string(failed);
    return -1;
  }
  // Links are refused at first, so that a link's owner can be looked at before it is followed
  // below.
  int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int failed = errno;
    struct stat link {};
    if (::lstat(path.constData(), &link) != 0 || !S_ISLNK(link.st_mode)) {
      *refusal = qt_error_string(failed);
      return -1;
    }
    if (link.st_uid != ::geteuid()) {
      *refusal = u"it is a symbolic link of another user's"_s;
      return -1;
    }
    fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      *refusal = qt_error_string(errno);
      return -1;
    }
  }
  struct stat status {};
  // The open descriptor is asked, not the path, so the answer is about the very folder that is
  // returned.
  if (::fstat(fd, &status) != 0)
    *refusal = qt_error_string(errno);
  else if (status.st_uid != ::geteuid())
    *refusal = u"it belongs to another user"_s;
  else if (status.st_mode & (S_IWGRP | S_IWOTH))
    *refusal = u"others may write to it"_s;
  if (!refusal->isEmpty()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int OpenOwnFile(int folder, const QByteArray& name, int flags, QString* refusal) {
  const int fd =
      ::openat(folder, name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (refusal) *refusal = qt_error_string(errno);
    return -1;
  }
  struct stat status {};
  QString reason;
  if (::fstat(fd, &status) != 0)
    reason = qt_error_string(errno);
  else if (!S_ISREG(status.st_mode))
    reason = u"it is not a regular file"_s;
  else if (status.st_uid != ::geteuid())
    reason = u"it belongs to another user"_s;
  else if (status.st_nlink != 1)
    reason = u"it has other names"_s;
  if (reason.isEmpty()) return fd;
  ::close(fd);
  if (refusal) *refusal = reason;
  // Set after the close, which may change errno itself.
  errno = EPERM;
  return -1;
}

int CreateOwnFile(int folder, const QByteArray& name) {
  const int flags = O_RDWR | O_CREAT | O_EXCL;
  int fd = OpenOwnFile(folder, name, flags);
  // Only one retry: a name taken again in between fails with EEXIST.
  if (fd < 0 && errno == EEXIST && ::unlinkat(folder, name.constData(), 0) == 0)
    fd = OpenOwnFile(folder, name, flags);
  return fd;
}

void Unlink(int folder, const QString& name) { ::unlinkat(folder, Encoded(name).constData(), 0); }

void RunWithPatience(int folder, std::chrono::milliseconds patience,
                     std::function<void(int folder)> steps) {
  const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    steps(folder);
    return;
  }
  struct Done {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
  };
  // Shared, because a thread that outlasts the patience still sets it after this function has
  // returned. For the same reason `steps` is copied, and must not refer to the caller's locals.
  const auto done = std::make_shared<Done>();
  auto run = [copy, done, steps] {
    steps(copy);
    ::close(copy);
    const std::lock_guard lock(done->mutex);
    done->done = true;
    done->changed.notify_all();
  };
  try {
    std::thread(run).detach();
  } catch (const std::system_error&) {
    run();  // no thread to be had
  }
  std::unique_lock lock(done->mutex);
  // The predicate also covers steps that finished before the wait began.
  done->changed.wait_for(lock, patience, [&done] { return done->done; });
}
