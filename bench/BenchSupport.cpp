/*
 * Supplies the benches with timings, memory figures and two write floors. RunPaired times its work
 * with Seconds and reduces the times with Median and Spread. Both floor classes hand a filling
 * callback to WriteNewFile or ReplaceFile, which open and close the descriptor while WriteAll puts
 * the bytes into it, so the classes differ only in where the bytes come from. A failed open or
 * write of the file itself is thrown as std::runtime_error.
 */
#include "BenchSupport.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <tuple>

namespace bench {

namespace {

qint64 StatusField(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  // A line such as "VmRSS: 1234 kB" loses its label and padding; the first word times 1024 gives
  // 1263616 bytes.
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(qstrlen(field)).trimmed().split(' ')[0].toLongLong() * 1024;
  return -1;
}

void WriteAll(int fd, const char* data, qsizetype size) {
  while (size > 0) {
    // One write may take fewer bytes than it was offered, so the rest is offered again until none
    // is left.
    const ssize_t written = ::write(fd, data, size_t(size));
    if (written <= 0) throw std::runtime_error("floor write failed");
    data += written;
    size -= written;
  }
}

}  // namespace

QString Join(const QStringList& lines) { return lines.join(QStringLiteral("\r\n")); }

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) { return Percentile(std::move(values), 0.5); }

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Adding 0.5 rounds to the nearest index: of 30 values, a share of 0.5 gives index 15, the upper
  // of the two middle ones, and 0.99 gives 29, the greatest.
  const auto rank = std::size_t(share * double(values.size() - 1) + 0.5);
  return values[std::min(rank, values.size() - 1)];
}

std::pair<double, double> Spread(const std::vector<double>& values) {
  if (values.empty()) return {0, 0};
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  return {*low, *high};
}

Paired RunPaired(int pairs, const std::function<void()>& a, const std::function<void()>& b) {
  std::vector<double> ratios, timesA, timesB;
  for (int i = 0; i < pairs; ++i) {
    timesA.push_back(Seconds(a));
    timesB.push_back(Seconds(b));
    ratios.push_back(timesA.back() / timesB.back());
  }
  Paired result;
  // The median of the ratios, not the ratio of the medians: A of 2, 4, 9 against B of 1, 4, 3
  // gives ratios 2, 1, 3 and so 2, where the medians would give 4/3.
  result.medianRatio = Median(ratios);
  std::tie(result.minRatio, result.maxRatio) = Spread(ratios);
  result.medianA = Median(timesA);
  std::tie(result.minA, result.maxA) = Spread(timesA);
  result.medianB = Median(timesB);
  std::tie(result.minB, result.maxB) = Spread(timesB);
  return result;
}

Memory MeasureMemory(const std::function<void()>& work) {
  // Memory freed earlier goes back to the system first, so that reusing it counts as growth.
  malloc_trim(0);
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  // Writing 5 resets VmHWM to the present resident size; without it an earlier, higher peak would
  // be reported. Where this fails, both figures are -1 and the work is not run.
  if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) return {-1, -1};
  clear.close();
  const qint64 before = StatusField("VmRSS:");
  work();
  const qint64 peak = StatusField("VmHWM:");
  malloc_trim(0);
  return {peak - before, StatusField("VmRSS:") - before};
}

StreamingFloor::StreamingFloor() : buffer_(64 * 1024, Qt::Uninitialized) {
  UErrorCode status = U_ZERO_ERROR;
  converter_ = ucnv_open("windows-31j", &status);
  if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
  ucnv_setFallback(converter_, false);
}

StreamingFloor::~StreamingFloor() { ucnv_close(converter_); }

void StreamingFloor::ConvertTo(int fd, const QString& text) {
  // The converter is reused from text to text, so nothing held back from the last one may reach
  // this one.
  ucnv_resetFromUnicode(converter_);
  const auto* source = reinterpret_cast<const UChar*>(text.utf16());
  const UChar* const sourceEnd = source + text.size();
  for (;;) {
    char* target = buffer_.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(converter_, &target, buffer_.data() + buffer_.size(), &source, sourceEnd,
                     nullptr, true, &status);
    WriteAll(fd, buffer_.constData(), target - buffer_.data());
    // A full buffer is no failure: ICU has moved source on and keeps any bytes that did not fit,
    // so the next round starts with an empty buffer where this one stopped. This test must come
    // before U_FAILURE, which counts the overflow as an error.
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
    return;
  }
}

void StreamingFloor::WriteNew(const QString& text, const QString& path) {
  WriteNewFile(path, [&](int fd) { ConvertTo(fd, text); });
}

void StreamingFloor::Replace(const QString& text, const QString& path) {
  ReplaceFile(path, [&](int fd) { ConvertTo(fd, text); });
}

PhysicalFloor::PhysicalFloor(QByteArray bytes) : bytes_(std::move(bytes)) {}

void PhysicalFloor::WriteInPieces(int fd) const {
  constexpr qsizetype kPiece = 64 * 1024;
  // The last piece is the remainder: 150,000 bytes go out as 65,536, 65,536 and 18,928.
  for (qsizetype at = 0; at < bytes_.size(); at += kPiece)
    WriteAll(fd, bytes_.constData() + at, std::min(kPiece, bytes_.size() - at));
}

void PhysicalFloor::WriteNew(const QString& path) const {
  WriteNewFile(path, [&](int fd) { WriteInPieces(fd); });
}

void PhysicalFloor::Replace(const QString& path) const {
  ReplaceFile(path, [&](int fd) { WriteInPieces(fd); });
}

void WriteNewFile(const QString& path, const std::function<void(int fd)>& fill) {
  const QByteArray name = QFile::encodeName(path);
  ::unlink(name.constData());
  // With the old file unlinked and O_EXCL set, the time is that of making a file, never of
  // truncating one.
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("floor open failed");
  fill(fd);
  if (::close(fd) != 0) throw std::runtime_error("floor close failed");
}

void ReplaceFile(const QString& path, const std::function<void(int fd)>& fill) {
  const QByteArray name = QFile::encodeName(path);
  const QByteArray temporary = name + ".new";
  const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("floor open failed");
  fill(fd);
  // The bytes must be on disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (::fsync(fd) != 0 || ::close(fd) != 0) throw std::runtime_error("floor sync failed");
  if (::rename(temporary.constData(), name.constData()) != 0)
    throw std::runtime_error("floor rename failed");
  // "/tmp/a.txt" gives "/tmp"; for "/a.txt" the slash is at 0, and the minimum of 1 keeps "/".
  const QByteArray folder = name.left(std::max<qsizetype>(name.lastIndexOf('/'), 1));
  const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
}

}  // namespace bench
