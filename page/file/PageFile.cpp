#include "PageFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QFile>
#include <QList>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "Replacement.h"

using namespace PageReplacement;

namespace {

// Opens the name as it stands and creates it only where nothing has that name, so that a page
// that was there before is told from a new one. Non-blocking, so that a FIFO without a reader
// fails at once instead of freezing the window.
int OpenTarget(const char* path, bool& created) {
  constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NONBLOCK;
  created = false;
  int fd = ::open(path, kFlags);
  if (fd >= 0 || errno != ENOENT) return fd;
  fd = ::open(path, kFlags | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) {
    created = true;
    return fd;
  }
  if (errno != EEXIST) return fd;
  // A dangling symbolic link (created where it points) or a file made meanwhile.
  return ::open(path, kFlags | O_CREAT, 0666);
}

// Counts the bytes that a page takes in the file: each line and its CR LF.
class ByteCount : public LineSink {
 public:
  void WriteLine(QByteArrayView line) override { bytes += line.size() + 2; }
  off_t bytes = 0;
};

}  // namespace

PageFile::PageFile() : PageFile(&::write) {}

PageFile::PageFile(WriteFunction write, RenameFunction rename, SyncFunction sync)
    : write_(std::move(write)), rename_(std::move(rename)), sync_(std::move(sync)) {}

PageFile::~PageFile() { Discard(); }

void PageFile::Write(const QString& fileName, const PageLines& lines) {
  Open(fileName);
  if (overwrite_) {
    ByteCount count;
    lines(count);
    Reserve(count.bytes);
  }
  lines(*this);
  Close();
}

void PageFile::Open(const QString& fileName) {
  if (fd_ >= 0) Close();
  if (fileName.isEmpty()) throw EInOutError(InOutCode::FileNotOpenForOutput);
  if (fileName.contains(QChar(0))) throw EInOutError(InOutCode::PathNotFound);
  pipeWaitLeft_ = kPipeWait;
  writtenBytes_ = startedBytes_ = 0;
  OpenPage(QFile::encodeName(fileName), true);
  buffer_.resize(0);  // keeps the allocation
  buffer_.reserve(kBufferSize);
}

void PageFile::OpenPage(const QByteArray& path, bool mayReplace) {
  bool created = false;
  const int fd = OpenTarget(path.constData(), created);
  if (fd < 0) FailAndCloseWithErrno();
  fd_ = fd;

  struct stat info {};
  if (::fstat(fd_, &info) != 0) FailAndCloseWithErrno();
  if (S_ISREG(info.st_mode)) {
    // Locked before anything is decided or cut, so a page another writer holds is left alone.
    Lock();
    if (mayReplace && !created) BeginReplacement(path, info);
    // Not cut yet: the old bytes stay until room for the new page is reserved.
    overwrite_ = pageFd_ < 0 && !created;
  }
  // A FIFO stays non-blocking so that a reader that stops reading cannot freeze the window.
  pipe_ = S_ISFIFO(info.st_mode);
  if (!pipe_ && pageFd_ < 0) {
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) FailAndCloseWithErrno();
  }
}

// Takes room on the disk for the whole new page before a byte of the old one changes: a full
// disk, a quota or a file size limit stops the write here, with the old page as it was.
void PageFile::Reserve(off_t size) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      rlim_t(size) > limit.rlim_cur)
    FailAndClose(EInOutError(InOutCode::DiskWriteError));
  if (size == 0) return;
  // The file's size stays as it is: only its blocks are taken.
  int reserved;
  do {
    reserved = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, size);
  } while (reserved != 0 && errno == EINTR);
  if (reserved == 0) return;
  if (errno != EOPNOTSUPP && errno != ENOSYS) FailAndCloseWithErrno();
  // A file system that reserves nothing (some FUSE and network ones): the free room it reports
  // must hold what the page adds to the file.
  struct stat info {};
  struct statvfs room {};
  if (::fstat(fd_, &info) != 0 || ::fstatvfs(fd_, &room) != 0) FailAndCloseWithErrno();
  const off_t added = size - std::max<off_t>(info.st_size, 0);
  if (added > 0 && room.f_frsize > 0 &&
      room.f_bavail < fsblkcnt_t((added - 1) / off_t(room.f_frsize) + 1))
    FailAndClose(EInOutError(InOutCode::DiskWriteError));
}

// Other writers may hold either kind of lock, and Linux keeps them apart: flock, and record
// locks (fcntl, lockf). A lock of either kind held elsewhere is the sharing-violation code that
// the messages know.
void PageFile::Lock() {
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) FailAndClose(EInOutError(InOutCode::SharingViolation));
    FailAndCloseWithErrno();
  }
  // An open-file-description lock conflicts with every record lock of any process, and is not
  // dropped when some other descriptor of this process on the same file is closed.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (::fcntl(fd_, F_OFD_SETLK, &whole) != 0) {
    if (errno == EAGAIN || errno == EACCES) FailAndClose(EInOutError(InOutCode::SharingViolation));
    FailAndCloseWithErrno();
  }
}

// Makes the file beside the page that replaces it at Close. Where the replacement could not keep
// what the page has, returns with nothing changed and the page is written in place.
void PageFile::BeginReplacement(const QByteArray& path, const struct stat& page) {
  // Another name of the same file would keep the old page.
  if (page.st_nlink != 1) return;
  // A symbolic link is followed: the file that it names is replaced, the link stays.
  char* resolved = ::realpath(path.constData(), nullptr);
  if (!resolved) return;
  const QByteArray target(resolved);
  std::free(resolved);
  struct stat named {};
  if (::stat(target.constData(), &named) != 0 || named.st_dev != page.st_dev ||
      named.st_ino != page.st_ino)
    return;
  const QByteArray folder = FolderOf(target);
  if (MountedOver(fd_, folder, page)) return;

  QByteArray temp;
  const int fd = MakeTemp(target, temp);
  if (fd < 0) {
    // A folder that takes no new file although the page is writable.
    if (errno == EACCES || errno == EPERM || errno == EROFS) return;
    // Out of room or of descriptors: the old page is still whole, so stop here.
    FailAndCloseWithErrno();
  }
  if (!KeepWhatThePageHas(fd_, fd, page)) {
    ::close(fd);
    if (!temp.isEmpty()) ::unlink(temp.constData());
    return;
  }
  pageFd_ = fd_;
  fd_ = fd;
  pagePath_ = path;
  tempPath_ = temp;
  targetPath_ = target;
}

void PageFile::WriteLine(QByteArrayView line) {
  if (fd_ < 0) throw EInOutError(InOutCode::FileNotOpenForOutput);
  if (buffer_.size() + line.size() + 2 > kBufferSize) {
    Flush();
    // A line longer than the buffer goes straight to the file.
    if (line.size() + 2 > kBufferSize) {
      WriteAll(line.data(), line.size());
      WriteAll("\r\n", 2);
      return;
    }
  }
  buffer_.append(line.data(), line.size());
  buffer_.append("\r\n", 2);
}

QByteArray& PageFile::BeginLine(qsizetype sizeHint) {
  if (fd_ < 0) throw EInOutError(InOutCode::FileNotOpenForOutput);
  if (!buffer_.isEmpty() && buffer_.size() + sizeHint + 2 > kBufferSize) Flush();
  return buffer_;
}

// A line longer than the buffer grows it for as long as the page is written.
void PageFile::EndLine() {
  buffer_.append("\r\n", 2);
  if (buffer_.size() >= kBufferSize) Flush();
}

void PageFile::Close() {
  if (fd_ < 0) throw EInOutError(InOutCode::FileNotOpenForOutput);
  Flush();
  if (pageFd_ < 0) {
    CloseInPlace();
    return;
  }
  // Every byte is written, so the old page is let go before the rename, its lock with it: a file
  // system that keeps a file still open under a hidden name when its name is taken (libfuse,
  // NFS) would lose the old page should the rename then fail. The sync leaves time for the
  // release to arrive before the rename does.
  ::close(std::exchange(pageFd_, -1));
  // Every byte is on the disk before the new file takes the page's name.
  if (sync_(fd_) != 0) FailAndCloseWithErrno();
  if (tempPath_.isEmpty() && !NameTemp(fd_, targetPath_, tempPath_)) FailAndCloseWithErrno();
  if (rename_(tempPath_.constData(), targetPath_.constData()) != 0) {
    // A file mounted over the name, or a name on another file system.
    if (errno == EBUSY || errno == EXDEV) {
      WriteIntoThePage();
      return;
    }
    FailAndCloseWithErrno();
  }
  tempPath_.clear();
  SyncFolder(FolderOf(targetPath_));
  const int fd = std::exchange(fd_, -1);
  const int closed = ::close(fd);
  const int error = errno;
  Discard();
  if (closed != 0 && error != EINTR) throw EInOutError::FromErrno(error);
}

// What is left of an old page written in place goes, then the file is released.
void PageFile::CloseInPlace() {
  if (overwrite_ && ::ftruncate(fd_, writtenBytes_) != 0) FailAndCloseWithErrno();
  const int fd = std::exchange(fd_, -1);
  const int closed = ::close(fd);
  const int error = errno;
  Discard();
  if (closed != 0 && error != EINTR) throw EInOutError::FromErrno(error);
}

// The name cannot take the finished replacement: its bytes are read back into the page itself,
// which is written in place as if it had never been replaced, and the replacement goes.
void PageFile::WriteIntoThePage() {
  copyFd_ = std::exchange(fd_, -1);
  const QByteArray path = pagePath_;
  OpenPage(path, false);
  struct stat copy {};
  if (::fstat(copyFd_, &copy) != 0) FailAndCloseWithErrno();
  if (overwrite_) Reserve(copy.st_size);
  writtenBytes_ = 0;
  buffer_.resize(kBufferSize);
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(copyFd_, buffer_.data(), size_t(kBufferSize), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) FailAndCloseWithErrno();
    if (got == 0) break;
    WriteAll(buffer_.constData(), got);
    at += got;
  }
  CloseInPlace();
}

void PageFile::Flush() {
  if (buffer_.isEmpty()) return;
  WriteAll(buffer_.constData(), buffer_.size());
  buffer_.resize(0);  // keeps the allocation
}

void PageFile::WriteAll(const char* data, qsizetype size) {
  if (pipe_) {
    WriteToPipe(data, size);
    return;
  }
  ssize_t written;
  do {
    written = write_(fd_, data, static_cast<size_t>(size));
  } while (written < 0 && errno == EINTR);
  if (written < 0) FailAndCloseWithErrno();
  // A write that stores fewer bytes than asked means the device is full.
  if (written != size) FailAndClose(EInOutError(InOutCode::DiskWriteError));
  // A replacement is synced before it takes the page's name: the disk is set to work on what is
  // written as it goes, so that the sync waits for less. It only starts the writing; the sync
  // reports any failure.
  writtenBytes_ += size;
  if (pageFd_ >= 0 && writtenBytes_ - startedBytes_ >= kWriteOutStep) {
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(fd_, startedBytes_, writtenBytes_ - startedBytes_, SYNC_FILE_RANGE_WRITE);
#endif
    startedBytes_ = writtenBytes_;
  }
}

// A pipe takes what room it has, so a short write is no failure here. Its reader may keep the
// page waiting for room only so long in all, however it reads, since the window waits with it:
// then the page is cut off with the system's code for a write that would block, shown as
// "I/O エラー (11)".
void PageFile::WriteToPipe(const char* data, qsizetype size) {
  using Clock = std::chrono::steady_clock;
  while (size > 0) {
    const ssize_t written = write_(fd_, data, static_cast<size_t>(size));
    if (written > 0) {
      data += written;
      size -= written;
      continue;
    }
    if (written == 0) FailAndClose(EInOutError(InOutCode::DiskWriteError));
    if (errno == EINTR) continue;
    if (errno != EAGAIN) FailAndCloseWithErrno();
    if (pipeWaitLeft_ <= Clock::duration::zero()) FailAndClose(EInOutError::FromErrno(EAGAIN));
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(pipeWaitLeft_);
    pollfd room{fd_, POLLOUT, 0};
    const Clock::time_point start = Clock::now();
    const int ready = ::poll(&room, 1, int(wait.count()));
    pipeWaitLeft_ -= Clock::now() - start;
    if (ready < 0 && errno != EINTR) FailAndCloseWithErrno();
    if (ready == 0) FailAndClose(EInOutError::FromErrno(EAGAIN));
    // A reader that left shows as EPIPE at the next write.
  }
}

// Closes everything without reporting; an unfinished replacement is removed, so the old page is
// left exactly as it was.
void PageFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  if (copyFd_ >= 0) ::close(copyFd_);
  if (!tempPath_.isEmpty()) ::unlink(tempPath_.constData());
  if (pageFd_ >= 0) ::close(pageFd_);
  fd_ = -1;
  pageFd_ = -1;
  copyFd_ = -1;
  pipe_ = false;
  overwrite_ = false;
  pagePath_.clear();
  tempPath_.clear();
  targetPath_.clear();
  buffer_.resize(0);  // keeps the allocation
}

void PageFile::FailAndClose(const EInOutError& error) {
  Discard();
  throw error;
}

void PageFile::FailAndCloseWithErrno() { FailAndClose(EInOutError::FromErrno(errno)); }
