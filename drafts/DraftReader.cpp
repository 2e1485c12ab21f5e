/*
 * Maps a draft into memory and leaves it to ParseDraft to judge the bytes. The path overload opens
 * the folder and passes the last path component to the other one. Descriptors opened here are
 * closed again on success and failure alike.
 */
#include "DraftReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "OwnFiles.h"

namespace {

bool Fail(QString* error, const QString& reason) {
  if (error) *error = reason;
  return false;
}

}  // namespace

std::optional<TDraftContents> ReadDraft(int folder, const QString& name, QString* error) {
  QString refusal;
  const int fd = OpenOwnFile(folder, Encoded(name), O_RDONLY, &refusal);
  if (fd < 0) {
    Fail(error, refusal);
    return std::nullopt;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    Fail(error, qt_error_string(errno));
    ::close(fd);
    return std::nullopt;
  }
  const qint64 size = status.st_size;
  // mmap refuses a length of 0; ParseDraft reports the empty file as cut short.
  if (size == 0) {  // nothing to map
    ::close(fd);
    return ParseDraft({}, error);
  }
  void* mapped = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, fd, 0);
  // Saved before close, which may change errno; the mapping stays valid without the descriptor.
  const int mapFailure = errno;
  ::close(fd);
  if (mapped == MAP_FAILED) {
    Fail(error, qt_error_string(mapFailure));
    return std::nullopt;
  }
  // Unmaps on return, after ParseDraft has copied what it keeps.
  const struct Unmap {
    void* at;
    size_t size;
    ~Unmap() { ::munmap(at, size); }
  } unmap{mapped, size_t(size)};
  return ParseDraft(QByteArrayView(static_cast<const char*>(mapped), size), error);
}

std::optional<TDraftContents> ReadDraft(const QString& path, QString* error) {
  const qsizetype slash = path.lastIndexOf(u'/');
  // "draft" gives ".", "/draft" gives "/", and "a/draft" gives "a".
  const QByteArray folderPath = slash < 0 ? "." : slash == 0 ? "/" : Encoded(path.left(slash));
  const int folder = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    Fail(error, qt_error_string(errno));
    return std::nullopt;
  }
  std::optional<TDraftContents> contents = ReadDraft(folder, path.sliced(slash + 1), error);
  ::close(folder);
  return contents;
}
