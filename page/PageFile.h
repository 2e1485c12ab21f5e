#pragma once

#include <sys/types.h>
#include <QByteArray>
#include <QString>
#include <functional>

#include "InOutError.h"
#include "LineSink.h"

// The page file: created or cut to length zero, written line by line with CR LF after each
// line, locked against other writers while open. Every failure throws EInOutError; lines
// written before a failure stay in the file.
class PageFile : public LineSink {
 public:
  // How bytes reach the descriptor; replaceable so that tests can fail any single write.
  using WriteFunction = std::function<ssize_t(int fd, const void* data, size_t size)>;

  PageFile();
  explicit PageFile(WriteFunction write);
  ~PageFile() override;  // closes without reporting, if still open
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  // Opens the name exactly as typed, relative to the current directory.
  void Open(const QString& fileName);
  void WriteLine(QByteArrayView line) override;
  // Hands the buffered bytes to the file and releases it.
  void Close();

  bool IsOpen() const { return fd_ >= 0; }

 private:
  void Flush();
  void WriteAll(const char* data, qsizetype size);
  [[noreturn]] void FailAndClose(const EInOutError& error);
  [[noreturn]] void FailAndCloseWithErrno();

  static constexpr qsizetype kBufferSize = 64 * 1024;

  WriteFunction write_;
  int fd_ = -1;
  QByteArray buffer_;
};
