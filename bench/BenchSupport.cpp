#include "BenchSupport.h"

#include <fcntl.h>
#include <malloc.h>
#include <unicode/ucnv.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <stdexcept>

namespace bench {

namespace {

qint64 StatusField(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(qstrlen(field)).trimmed().split(' ')[0].toLongLong() * 1024;
  return -1;
}

}  // namespace

QStringList JapaneseBody(int lines) {
  const QString sentence = QStringLiteral(
      "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗い");
  QStringList body;
  body.reserve(lines);
  for (int i = 0; i < lines; ++i)
    body << QStringLiteral("%1 line %2: ").arg(i % 7 ? "" : "<b>", -3).arg(i, 7) +
                sentence.left(35 + i % 3);
  return body;
}

double BestOf(int runs, const std::function<void()>& work) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

std::pair<double, double> BestOfPaired(int runs, const std::function<void()>& a,
                                       const std::function<void()>& b) {
  double bestA = 1e9, bestB = 1e9;
  for (int i = 0; i < runs; ++i) {
    bestA = std::min(bestA, BestOf(1, a));
    bestB = std::min(bestB, BestOf(1, b));
  }
  return {bestA, bestB};
}

qint64 ExtraPeakMemory(const std::function<void()>& work) {
  // Memory freed earlier goes back to the system first, so that reusing it counts as growth.
  malloc_trim(0);
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) return -1;
  clear.close();
  const qint64 before = StatusField("VmRSS:");
  work();
  return StatusField("VmHWM:") - before;
}

void ConvertAndWriteOnce(const QString& joined, const QString& path) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open("windows-31j", &status);
  ucnv_setFallback(converter, false);
  QByteArray bytes(joined.size() * 2 + 16, Qt::Uninitialized);
  const int32_t length = ucnv_fromUChars(converter, bytes.data(), int32_t(bytes.size()),
                                         reinterpret_cast<const UChar*>(joined.utf16()),
                                         int32_t(joined.size()), &status);
  ucnv_close(converter);
  if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0 || ::write(fd, bytes.constData(), size_t(length)) != length || ::close(fd) != 0)
    throw std::runtime_error("floor write failed");
}

QString Join(const QStringList& lines) { return lines.join(QStringLiteral("\r\n")); }

}  // namespace bench
