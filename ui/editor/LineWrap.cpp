#include "LineWrap.h"

#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <optional>

namespace {

// A window's length to begin with: about forty lines of the editor, laid out in about a
// millisecond. A window that holds no clean start after its own is doubled.
constexpr int kWindow = 4096;
// A break opportunity depends on a few characters after it (a number after a prefix, for one):
// an edit this close to a line's start may move that start.
constexpr int kReach = 8;
// How far before a window's cut its lines may begin: where the window works out its own
// attributes, more, since a dictionary's breaks (Thai's) near the cut depend on the words after.
constexpr int kMargin = 64;
constexpr int kTailoredMargin = 1024;

// Explicit embeddings, overrides and isolates reach across the whole paragraph: a window that
// began inside one would order and shape its text otherwise. Such a paragraph is one window.
bool IsBidiControl(char16_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Characters written right to left (and the Arabic digits): where they are, how a run of text is
// ordered and shaped depends on the strong characters before it.
bool IsRightToLeft(char16_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || c == 0x200F || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0xD802 && c <= 0xD803) ||  // U+10800..U+10FFF
         (c >= 0xD83A && c <= 0xD83B);                                    // U+1E800..U+1EFFF
}

// A character whose shaping, script and breaks do not depend on the characters before it: not
// a mark, joiner, control or format character, not outside the first plane, and of a script
// that no font shapes by its context.
bool IsPlain(QChar c) {
  if (c.isSurrogate() || c.isMark()) return false;
  const QChar::Category category = c.category();
  if (category == QChar::Other_Format || category == QChar::Other_Control) return false;
  switch (c.script()) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
      return true;
    default:
      return false;
  }
}

// Whether the text has a character of a script whose character attributes Qt tailors run by run
// of text (the Indic scripts, Thai, Tibetan, Myanmar, Khmer): there they depend on where the runs
// are split, which only a layout of the whole paragraph knows.
bool HasTailoredScripts(const QString& text) {
  const auto tailored = [](char32_t c) {
    const QChar::Script script = QChar::script(c);
    return (script >= QChar::Script_Devanagari && script <= QChar::Script_Thai) ||
           script == QChar::Script_Tibetan || script == QChar::Script_Myanmar ||
           script == QChar::Script_Khmer;
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text[i].unicode();
    if (c < 0x0900 || (c >= 0x3000 && c < 0xA800)) continue;  // none there
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
      c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
    if (tailored(c)) return true;
  }
  return false;
}

TLineWrap::Line Moved(const TLineWrap::Line& line, int delta, bool clean) {
  TLineWrap::Line moved = line;
  moved.start += delta;
  moved.data.from += delta;
  moved.clean = clean;
  return moved;
}

}  // namespace

TLineWrap::TLineWrap(const QFont& font, const QTextOption& option, qreal lineWidth)
    : font_(font), option_(option), lineWidth_(lineWidth) {}

void TLineWrap::SetText(const QString& text, int settle) {
  text_ = text;
  TakeParagraphLook();
  attributes_.assign(std::size_t(text.size()), QtInternals::CharAttributes{});
  attributesKnown_ = attributesWhole_ = false;
  // The whole paragraph's attributes at once, as a layout of the whole paragraph works them out
  // (a tenth of laying it out): they are known from the start, and each window takes its part.
  if (!whole_ && !HasTailoredScripts(text)) {
    attributes_.emplace_back();  // Qt clears one past the end
    QtInternals::WorkOutAttributes(text, attributes_.data());
    attributes_.pop_back();
    attributesKnown_ = attributesWhole_ = true;
  }
  lines_.assign(1, {0, 0, true});
  settled_ = 0;
  Settle(settle);
}

void TLineWrap::Replace(int at, int removed, const QString& addedText, int settle) {
  const Qt::LayoutDirection direction = windowOption_.textDirection();
  const bool whole = whole_;
  const bool breaksAnywhere = breaksAnywhere_;
  // In place: a giant paragraph is not copied at every keystroke.
  text_.replace(at, removed, addedText);
  const int added = int(addedText.size());
  TakeParagraphLook();
  // Where the lines' clean starts are no longer those they were found with, afresh.
  if (direction != windowOption_.textDirection() || whole || whole_ ||
      breaksAnywhere != breaksAnywhere_) {
    SetText(QString(text_), settle);
    return;
  }
  attributesWhole_ = false;
  attributes_.erase(attributes_.begin() + at, attributes_.begin() + at + removed);
  attributes_.insert(attributes_.begin() + at, std::size_t(added), QtInternals::CharAttributes{});
  const std::vector<Line> old = std::move(lines_);
  const std::size_t oldSettled = settled_;
  lines_.clear();
  laidOut_ = 0;
  const int delta = added - removed;
  // Nothing before a clean line can change when its first word ends before the edit, that is
  // when the next line starts clean short of the edit: that line's break and the words before
  // it are as they were.
  std::size_t anchor = 0;
  for (std::size_t line = std::min(oldSettled, old.size() - 1); line > 0; --line) {
    if (old[line - 1].clean && old[line].clean && old[line].start + kReach <= at) {
      anchor = line - 1;
      break;
    }
  }
  lines_.assign(old.begin(), old.begin() + qsizetype(anchor));
  // The old lines from `from` on, moved with the edit: those that the edit removed go, and
  // they are estimates now.
  const auto keepEstimates = [&](int from) {
    for (std::size_t line = anchor + 1; line < old.size(); ++line) {
      const int start = old[line].start;
      if (start >= at + removed && start + delta > from)
        lines_.push_back(Moved(old[line], delta, false));
      else if (start < at && start > from)
        lines_.push_back(Moved(old[line], 0, false));
    }
  };
  const bool settledPastEdit =
      oldSettled == old.size() || (oldSettled > 0 && at < old[oldSettled].start);
  if (!settledPastEdit) {
    // The edit is among the estimates: the lines from the anchor on wait to be settled, and
    // the attributes around the edit with them.
    attributesKnown_ = false;
    settled_ = lines_.size();
    lines_.push_back(old[anchor]);
    keepEstimates(old[anchor].start);
    Settle(settle);
    return;
  }
  // Past the edit, the first clean line that starts where a settled old line started (moved
  // with the edit) is that old line: a line depends only on the text from its start, and the
  // rest of the text is the old one.
  std::size_t resume = old.size();
  std::optional<Line> pending;
  const bool atEnd = LayOutFrom(old[anchor].start, lines_, [&](const Line& line) {
    if (!line.clean || line.start < at + added + kReach) return false;
    const int oldStart = line.start - delta;
    const auto settledEnd = old.begin() + qsizetype(oldSettled);
    const auto found = std::lower_bound(old.begin() + qsizetype(anchor), settledEnd, oldStart,
                                        [](const Line& l, int start) { return l.start < start; });
    if (found != settledEnd && found->start == oldStart && found->clean) {
      resume = std::size_t(found - old.begin());
      return true;
    }
    if (line.start > settle) {
      pending = line;
      return true;
    }
    return false;
  });
  if (resume < old.size()) {
    for (std::size_t line = resume; line < old.size(); ++line) {
      if (line == oldSettled) settled_ = lines_.size();
      lines_.push_back(Moved(old[line], delta, old[line].clean));
    }
    if (oldSettled == old.size()) settled_ = lines_.size();
    return;
  }
  settled_ = lines_.size();
  if (atEnd) return;
  // Stopped short of the added text's end: the windows did not reach the attributes there.
  if (pending->start < at + added + kReach) attributesKnown_ = false;
  lines_.push_back(*pending);
  keepEstimates(pending->start);
  if (lines_.size() == settled_ + 1) Estimate(pending->start);
}

bool TLineWrap::Settle(int settle) {
  if (Settled()) return false;
  laidOut_ = 0;
  const Line from = lines_[settled_];
  std::vector<Line> got;
  std::optional<Line> pending;
  const bool atEnd = LayOutFrom(from.start, got, [&](const Line& line) {
    if (!line.clean || line.start <= settle || line.start == from.start) return false;
    pending = line;
    return true;
  });
  const auto first = lines_.begin() + qsizetype(settled_);
  if (atEnd) {
    lines_.erase(first, lines_.end());
    lines_.insert(lines_.end(), got.cbegin(), got.cend());
    settled_ = lines_.size();
    attributesKnown_ = true;
    return true;
  }
  // The lines got and the pending one take the place of the estimates they reach; the
  // estimates after stay where they are (a giant line has tens of thousands).
  got.push_back(*pending);
  const auto after =
      std::upper_bound(first + 1, lines_.end(), pending->start,
                       [](int start, const Line& line) { return start < line.start; });
  const std::size_t reached = std::size_t(after - first);
  if (got.size() > reached)
    lines_.insert(after, got.size() - reached, Line{});
  else
    lines_.erase(first + qsizetype(got.size()), after);
  std::copy(got.cbegin(), got.cend(), lines_.begin() + qsizetype(settled_));
  settled_ += got.size() - 1;
  if (lines_.size() == settled_ + 1) Estimate(pending->start);
  return true;
}

void TLineWrap::Estimate(int from) {
  const Line last = lines_.back();  // a copy: the lines grow below
  // As long and as tall as the settled lines, on average and the last of them.
  const int step = settled_ > 0 ? std::max(1, from / int(settled_)) : 80;
  const float height = settled_ > 0 ? lines_[settled_ - 1].height : last.height;
  for (int start = from + step; start < text_.size(); start += step) {
    Line estimate{start, height, false, last.data};
    estimate.data.from = start;
    estimate.data.length = std::min<int>(step, int(text_.size()) - start);
    lines_.push_back(estimate);
  }
}

// A window would take the direction of its own first strong character: each is given the
// paragraph's.
void TLineWrap::TakeParagraphLook() {
  windowOption_ = option_;
  if (option_.textDirection() == Qt::LayoutDirectionAuto)
    windowOption_.setTextDirection(text_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  bool controls = false, rightToLeft = false;
  for (const QChar c : text_) {
    controls = controls || IsBidiControl(c.unicode());
    rightToLeft = rightToLeft || IsRightToLeft(c.unicode());
  }
  whole_ = controls;
  breaksAnywhere_ = !rightToLeft && windowOption_.textDirection() == Qt::LeftToRight;
}

bool TLineWrap::CleanStart(int start, bool lineBreak) const {
  if (start == 0 || lineBreak) return true;
  // Broken anywhere: Qt's layout breaks a word that does not fit a line of its own at the last
  // character that fits, and lays out the next line from there afresh. That line depends on the
  // text from its start alone where the text is shaped there as it is in the whole paragraph:
  // nothing right to left in it (its order depends on what came before), and plain characters
  // on either side of the start. A character of no script of its own takes its script from the
  // one before it, which must then draw it with the same fonts.
  if (!breaksAnywhere_ || start >= text_.size()) return false;
  const QChar before = text_[start - 1], first = text_[start];
  if (!IsPlain(before) || !IsPlain(first)) return false;
  return first.script() != QChar::Script_Common || before.script() == QChar::Script_Common ||
         before.script() == QChar::Script_Latin;
}

template <class Enough>
bool TLineWrap::LayOutFrom(int from, std::vector<Line>& out, Enough enough) {
  const int first = whole_ ? int(text_.size()) : kWindow;
  int window = first;
  for (;;) {
    std::vector<Line> got;
    LayOutWindow(from, window, got);
    if (from + window >= text_.size()) {
      for (const Line& line : got) {
        if (enough(line)) return false;
        out.push_back(line);
      }
      return true;
    }
    // The last line got is where the window stops deciding: only its start is known. The next
    // window begins at the last clean start.
    std::size_t next = got.size() - 1;
    while (next > 0 && !got[next].clean) --next;
    if (next == 0) {
      window *= 2;
      continue;
    }
    for (std::size_t line = 0; line < next; ++line) {
      if (enough(got[line])) return false;
      out.push_back(got[line]);
    }
    if (enough(got[next])) return false;
    from = got[next].start;
    window = first;
  }
}

void TLineWrap::LayOutWindow(int from, int length, std::vector<Line>& out) {
  const bool toEnd = from + length >= text_.size();
  QTextLayout layout(text_.mid(from, length), font_);
  layout.setTextOption(windowOption_);
  layout.setCacheEnabled(true);  // its attributes and glyphs are read after the layout
  layout.beginLayout();
  // Attributes known for the paragraph are the window's: Qt would work them out again.
  const bool given =
      attributesWhole_ && QtInternals::GiveAttributes(layout, attributes_.data() + from);
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLeadingIncluded(true);
    line.setLineWidth(lineWidth_);
  }
  const std::size_t first = out.size();
  for (int line = 0; line < layout.lineCount(); ++line) {
    QtInternals::LineData data = QtInternals::Line(layout, line);
    data.from += from;
    out.push_back({data.from, data.Height(), false, data});
  }
  layout.endLayout();
  laidOut_ += layout.text().size();
  const QtInternals::CharAttributes* attributes = QtInternals::Attributes(layout);
  out[first].clean = true;
  for (std::size_t line = first + 1; line < out.size(); ++line)
    out[line].clean =
        CleanStart(out[line].start, QtInternals::LineBreak(attributes[out[line].start - from]));
  // Lines that share a run of text with a glyph of a fallback font.
  QtInternals::ForEachFallbackRun(layout, [&](int runFrom, int runTo) {
    const int itemStart = from + runFrom;
    const int itemEnd = from + runTo;
    for (std::size_t line = first; line < out.size(); ++line) {
      const int lineEnd = line + 1 < out.size() ? out[line + 1].start : from + length;
      if (out[line].start < itemEnd && lineEnd > itemStart) out[line].fallback = true;
    }
  });
  // A line's end is decided by whether the word after it fits: it is known only while the
  // next line is complete, not the window's last, which the cut may have shortened, and starts
  // clear of the cut, whose break opportunities look at what follows them.
  if (!toEnd) {
    out.resize(first + std::max<std::size_t>(out.size() - first, 2) - 1);
    const int margin = given ? kMargin : kTailoredMargin;
    while (out.size() > first + 1 && out.back().start > from + length - margin) out.pop_back();
  }
  // The attributes the window decides: from after its start (which the window before decided,
  // seeing what came before it) to the start of its last line.
  if (given) return;
  const int end = toEnd ? int(text_.size()) : out.back().start + 1;
  const int begin = from == 0 ? 0 : from + 1;
  std::copy(attributes + (begin - from), attributes + (end - from), attributes_.begin() + begin);
}
