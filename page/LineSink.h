#pragma once

#include <QByteArrayView>

// Receives the page one line at a time, without its terminator.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void WriteLine(QByteArrayView line) = 0;
};
