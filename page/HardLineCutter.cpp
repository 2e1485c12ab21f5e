/*
 * Cuts text arriving in pieces into lines, counting each and passing it to the callback if there
 * is one. A line within one piece goes on as a view, uncopied; an unfinished tail waits in the
 * object for the next Feed or Finish.
 */
#include "HardLineCutter.h"

HardLineCutter::HardLineCutter(Breaks breaks, Line line)
    : breaks_(breaks), line_(std::move(line)) {}

void HardLineCutter::Feed(QStringView piece) {
  if (breaks_ == Breaks::Newline)
    FeedWith(piece, [](char16_t c) { return c == u'\n'; });
  else  // U+2028 and U+2029 differ in the last bit alone
    FeedWith(piece, [](char16_t c) { return (c | 1) == QChar::ParagraphSeparator; });
}

template <class IsBreak>
void HardLineCutter::FeedWith(QStringView piece, IsBreak isBreak) {
  qsizetype start = 0;
  for (qsizetype i = 0; i < piece.size(); ++i) {
    if (!isBreak(piece[i].unicode())) continue;
    const QStringView rest = piece.sliced(start, i - start);
    if (pending_ && line_) {
      joined_.append(rest);
      Hand(joined_);
      joined_.clear();
    } else {
      Hand(rest);
    }
    pending_ = false;
    start = i + 1;
  }
  // Given "a\nb" then "c\n", "b" waits here and the next call hands on "bc".
  if (start < piece.size()) {
    // Counting needs no text.
    if (line_) joined_.append(piece.sliced(start));
    pending_ = true;
  }
}

void HardLineCutter::Finish() {
  if (!pending_) return;
  Hand(joined_);
  joined_.clear();
  pending_ = false;
}

void HardLineCutter::Hand(QStringView line) {
  ++lines_;
  if (line_) line_(line);
}
