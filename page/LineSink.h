#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Receives the page one line at a time, without its terminator.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void WriteLine(QByteArrayView line) = 0;

  // A line may also be built where the sink keeps it, sparing a copy: BeginLine gives the buffer
  // to append the line's bytes to (about `sizeHint` of them; bytes already there stay as they
  // are), and EndLine takes the line. By default the line is built apart and handed to WriteLine.
  virtual QByteArray& BeginLine(qsizetype sizeHint) {
    Q_UNUSED(sizeHint);
    line_.resize(0);  // keeps the allocation
    return line_;
  }
  virtual void EndLine() { WriteLine(line_); }

 private:
  QByteArray line_;
};

// Keeps every line it receives, in order.
class ListSink : public LineSink {
 public:
  void WriteLine(QByteArrayView line) override { lines.append(line.toByteArray()); }
  QList<QByteArray> lines;
};
