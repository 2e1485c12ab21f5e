#pragma once

#include <unicode/ucnv.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

namespace bench {

QString Join(const QStringList& lines);

// Wall time of one run, in seconds.
double Seconds(const std::function<void()>& work);

double Median(std::vector<double> values);
// The least and the greatest value.
std::pair<double, double> Spread(const std::vector<double>& values);
// The value below which the given share of the values lies (nearest rank).
double Percentile(std::vector<double> values, double share);

// Two pieces of work timed back to back, A B A B ...: each pair's ratio A/B sees one state of
// the machine, so a lucky or unlucky run moves one ratio, never the figure.
struct Paired {
  double medianRatio = 0, minRatio = 0, maxRatio = 0;
  double medianA = 0, minA = 0, maxA = 0;  // seconds
  double medianB = 0, minB = 0, maxB = 0;
};
Paired RunPaired(int pairs, const std::function<void()>& a, const std::function<void()>& b);

// Resident memory around one run, in bytes: the kernel's high-water mark is reset first, so
// only this run's peak counts; what stays is measured once freed memory went back.
struct Memory {
  qint64 extraPeak = 0;
  qint64 kept = 0;
};
Memory MeasureMemory(const std::function<void()>& work);

// A new file made and filled, and closed.
void WriteNewFile(const QString& path, const std::function<void(int fd)>& fill);
// A file replaced as a safe replacement must be: a file beside it filled, synced and renamed
// over it, then its folder synced.
void ReplaceFile(const QString& path, const std::function<void(int fd)>& fill);

// What the disk must do for a page, whatever makes its bytes: the page's bytes, made before,
// written from memory in 64 KiB pieces, as a new file or as a replacement.
class PhysicalFloor {
 public:
  explicit PhysicalFloor(QByteArray bytes);
  void WriteNew(const QString& path) const;
  void Replace(const QString& path) const;

 private:
  void WriteInPieces(int fd) const;
  QByteArray bytes_;
};

// A peer that makes the bytes as it writes: the text converted to Shift_JIS by ICU in 64 KiB
// pieces into one reused buffer and written, as a new file or as a replacement.
class StreamingFloor {
 public:
  StreamingFloor();
  ~StreamingFloor();
  StreamingFloor(const StreamingFloor&) = delete;
  StreamingFloor& operator=(const StreamingFloor&) = delete;

  void WriteNew(const QString& text, const QString& path);
  void Replace(const QString& text, const QString& path);

 private:
  void ConvertTo(int fd, const QString& text);

  UConverter* converter_ = nullptr;
  QByteArray buffer_;
};

}  // namespace bench
