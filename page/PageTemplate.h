#pragma once

#include <QByteArray>
#include <QList>
#include <QStringView>

#include "LineSink.h"
#include "PageSettings.h"
#include "ShiftJisEncoder.h"

// Streams the lines of one HTML 4.01 Transitional page to a sink, in page order:
// WriteHead (doctype to the opening of the main column), one WriteBodyLine per editor
// line, then WriteFoot. Each line is encoded as it is written; nothing is kept.
class PageTemplate {
 public:
  explicit PageTemplate(LineSink& sink) : sink_(sink) {}

  void WriteHead(const PageSettings& settings);
  void WriteBodyLine(QStringView line);
  void WriteFoot();

 private:
  // A line is built from pieces: Begin, then any of Add/Html/Css/Number, then End hands it on.
  // It is built in the sink's buffer; `sizeHint` is about how many bytes it will take.
  void Begin(const char* literal, qsizetype sizeHint = 256);
  void Add(const char* literal) { line_->append(literal); }
  void Add(int number) { line_->append(QByteArray::number(number)); }
  void Html(QStringView text, QByteArrayView after = {}) {
    encoder_.AppendHtml(*line_, text, after);
  }
  void Css(QStringView text) { encoder_.AppendCss(*line_, text); }
  void End(const char* literal = "");
  void Whole(const char* literal) {
    Begin(literal);
    End();
  }

  LineSink& sink_;
  ShiftJisEncoder encoder_;
  QByteArray* line_ = nullptr;  // the line being built, in the sink's buffer
};

// Streams the whole page to the sink, body from settings.BodyLines. A seam for the tests, the
// benchmark and the fuzzer: the preview streams the editor's lines instead, never held whole.
void WritePage(LineSink& sink, const PageSettings& settings);

// The whole page as a list of lines, body from settings.BodyLines; for the tests, as above.
QList<QByteArray> PageLines(const PageSettings& settings);
