#pragma once

#include <sys/types.h>
#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdio>
#include <functional>

#include "InOutError.h"
#include "LineSink.h"

struct stat;

// The page file: written line by line with CR LF after each line, locked against other
// writers while open. Every failure throws EInOutError.
//
// An existing page is not cut: the new page goes to a file beside it that has no name (where
// the file system allows) until Close, when every byte is on the disk and it takes the page's
// name, so a failure or a kill leaves the old page as it was and nothing beside it. Where that
// replacement would lose something the page has (its owner, permissions, ACL, extended
// attributes, other names), its folder takes no new file or the name cannot be renamed onto (a
// file mounted over it), and for a new page, a device or a FIFO, the bytes go straight to the
// name. A new page keeps the lines written before a failure. An existing page written in place
// keeps its own bytes until room for the whole new page is reserved, so that a full disk or a
// quota stops the write with the old page as it was; what is left of it is cut off at Close.
class PageFile : public LineSink {
 public:
  // How bytes reach the descriptor; replaceable so that tests can fail any single write.
  using WriteFunction = std::function<ssize_t(int fd, const void* data, size_t size)>;
  // How the finished replacement takes the page's name; replaceable for the same reason.
  using RenameFunction = std::function<int(const char* from, const char* to)>;
  // How the replacement's bytes reach the disk before it takes the name; replaceable too.
  using SyncFunction = std::function<int(int fd)>;
  // Streams the page's lines to the sink, in order.
  using PageLines = std::function<void(LineSink& sink)>;

  PageFile();
  explicit PageFile(WriteFunction write, RenameFunction rename = &::rename,
                    SyncFunction sync = &::fsync);
  ~PageFile() override;  // abandons an unfinished page without reporting
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  // Writes the page that `lines` streams into the file named exactly as typed (relative to the
  // current directory), then releases it; a replacement takes the page's name. Where an existing
  // page is written in place, `lines` is called once more beforehand, only to count the bytes.
  void Write(const QString& fileName, const PageLines& lines);

  void WriteLine(QByteArrayView line) override;
  // The line is built straight into the file's buffer.
  QByteArray& BeginLine(qsizetype sizeHint) override;
  void EndLine() override;

  // How long in all a FIFO's reader may keep one page waiting before the write gives up.
  static constexpr std::chrono::milliseconds kPipeWait{1000};

 private:
  void Open(const QString& fileName);
  void Close();
  void OpenPage(const QByteArray& path, bool mayReplace);
  void Reserve(off_t size);
  void CloseInPlace();
  void Lock();
  void BeginReplacement(const QByteArray& path, const struct stat& page);
  void WriteIntoThePage();
  void Flush();
  void WriteAll(const char* data, qsizetype size);
  void WriteToPipe(const char* data, qsizetype size);
  void Discard();
  [[noreturn]] void FailAndClose(const EInOutError& error);
  [[noreturn]] void FailAndCloseWithErrno();

  static constexpr qsizetype kBufferSize = 64 * 1024;
  // How much of a replacement is written before the disk is set to work on it.
  static constexpr off_t kWriteOutStep = 1024 * 1024;

  WriteFunction write_;
  RenameFunction rename_;
  SyncFunction sync_;
  int fd_ = -1;      // where the bytes go: the page itself or its replacement
  int pageFd_ = -1;  // the page, held open and locked while its replacement is written
  int copyFd_ = -1;  // a finished replacement that is read back into the page
  bool pipe_ = false;
  bool overwrite_ = false;  // an existing page written in place: cut to length at the end
  std::chrono::steady_clock::duration pipeWaitLeft_{};
  QByteArray pagePath_;    // the name as typed, while it is replaced
  QByteArray tempPath_;    // the replacement's own name, once it has one
  QByteArray targetPath_;  // the file it replaces, symbolic links followed
  QByteArray buffer_;
  off_t writtenBytes_ = 0;  // of the page so far
  off_t startedBytes_ = 0;  // of those, how many the disk has been set to write
};
