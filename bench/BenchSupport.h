#pragma once

#include <unicode/ucnv.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace bench {

QString Join(const QStringList& lines);

// Wall time of one run, in seconds.
double Seconds(const std::function<void()>& work);

double Median(std::vector<double> values);
// The value below which the given share of the values lies (nearest rank).
double Percentile(std::vector<double> values, double share);

// Two pieces of work timed back to back, A B A B ...: each pair's ratio A/B sees one state of
// the machine, so a lucky or unlucky run moves one ratio, never the figure.
struct Paired {
  double medianRatio = 0, minRatio = 0;
  double medianA = 0, medianB = 0;  // seconds
};
Paired RunPaired(int pairs, const std::function<void()>& a, const std::function<void()>& b);

// Resident memory around one run, in bytes: the kernel's high-water mark is reset first, so
// only this run's peak counts; what stays is measured once freed memory went back.
struct Memory {
  qint64 extraPeak = 0;
  qint64 kept = 0;
};
Memory MeasureMemory(const std::function<void()>& work);

// The least work a page can be: the text converted to Shift_JIS in 64 KiB pieces into one reused
// buffer and written. A new file is created; a replacement is written beside the file, synced
// and renamed over it, then its folder synced, as a safe replacement must.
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
