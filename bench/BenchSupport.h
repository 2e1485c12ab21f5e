#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

namespace bench {

// A Japanese body of the given number of lines, about 54 characters each.
QStringList JapaneseBody(int lines);

// Best wall time of several runs, in seconds.
double BestOf(int runs, const std::function<void()>& work);

// Best wall times of two pieces of work run in turn, A B A B ..., so that both see the same
// machine when its speed drifts.
std::pair<double, double> BestOfPaired(int runs, const std::function<void()>& a,
                                       const std::function<void()>& b);

// Peak resident memory growth of one run, in bytes: the kernel's high-water mark is reset
// first, so only this run's peak counts.
qint64 ExtraPeakMemory(const std::function<void()>& work);

// The floor for writing a page: one conversion of the whole joined text, one write.
void ConvertAndWriteOnce(const QString& joined, const QString& path);

QString Join(const QStringList& lines);

}  // namespace bench
