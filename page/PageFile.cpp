#include "PageFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

PageFile::PageFile() : PageFile(&::write) {}

PageFile::PageFile(WriteFunction write) : write_(std::move(write)) {}

PageFile::~PageFile() {
  if (fd_ >= 0) ::close(fd_);
}

void PageFile::Open(const QString& fileName) {
  if (fd_ >= 0) Close();
  if (fileName.isEmpty()) throw EInOutError(InOutCode::FileNotOpenForOutput);
  if (fileName.contains(QChar(0))) throw EInOutError(InOutCode::PathNotFound);
  const QByteArray path = QFile::encodeName(fileName);

  // Non-blocking so that a FIFO without a reader fails at once instead of freezing the window.
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) throw EInOutError::FromErrno(errno);
  fd_ = fd;

  struct stat info {};
  if (::fstat(fd_, &info) != 0) FailAndCloseWithErrno();
  if (S_ISREG(info.st_mode)) {
    // Take the lock before cutting the file, so a page another writer holds is left alone.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      // Held by another writer: the sharing-violation code that the messages know.
      if (errno == EWOULDBLOCK) FailAndClose(EInOutError(32));
      FailAndCloseWithErrno();
    }
    if (::ftruncate(fd_, 0) != 0) FailAndCloseWithErrno();
  }
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) FailAndCloseWithErrno();
  buffer_.resize(0);  // keeps the allocation
  buffer_.reserve(kBufferSize);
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

void PageFile::Close() {
  if (fd_ < 0) throw EInOutError(InOutCode::FileNotOpenForOutput);
  Flush();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) throw EInOutError::FromErrno(errno);
}

void PageFile::Flush() {
  if (buffer_.isEmpty()) return;
  WriteAll(buffer_.constData(), buffer_.size());
  buffer_.resize(0);  // keeps the allocation
}

void PageFile::WriteAll(const char* data, qsizetype size) {
  ssize_t written;
  do {
    written = write_(fd_, data, static_cast<size_t>(size));
  } while (written < 0 && errno == EINTR);
  if (written < 0) FailAndCloseWithErrno();
  // A write that stores fewer bytes than asked means the device is full.
  if (written != size) FailAndClose(EInOutError(InOutCode::DiskWriteError));
}

void PageFile::FailAndClose(const EInOutError& error) {
  ::close(fd_);
  fd_ = -1;
  buffer_.resize(0);  // keeps the allocation
  throw error;
}

void PageFile::FailAndCloseWithErrno() { FailAndClose(EInOutError::FromErrno(errno)); }
