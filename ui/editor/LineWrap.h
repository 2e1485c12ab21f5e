#pragma once

#include <QFont>
#include <QString>
#include <QTextOption>
#include <algorithm>
#include <climits>
#include <vector>

#include "QtInternals.h"

// The visual lines of one paragraph (one line of the editor) as QTextLayout wraps it at a width,
// worked out a window of text at a time. QTextLayout lays out and shapes the whole paragraph
// again at every change; here an edit lays out again only from the last line that it cannot
// reach to the first line that comes out as before, and no further than asked: the rest is
// settled later, a piece at a time, so that a giant line never holds the window.
//
// A window may begin only where a line begins "clean": from there on, QTextLayout's breaks and
// shaping depend on nothing before it. That is where a line begins at a break opportunity, and
// where a word too long for a line was broken, in text shaped alike whatever precedes it (a
// line of one character repeated, a number, a hash, a long address). A window's lines are
// kept only while the next line is complete within the window, so that no line is decided by
// where the window was cut.
//
// The lines are QTextLayout's, start for start. A line's height is that of the window's layout:
// it is QTextLayout's too unless a character of the paragraph is drawn by a fallback font, whose
// height QTextLayout gives every line that shares the character's script run.
class TLineWrap {
 public:
  struct Line {
    int start;     // in the paragraph
    float height;  // QTextLine::height(), leading included
    bool clean;    // may begin a window (see CleanStart)
    // What QTextLayout keeps of the line (its start, length, metrics and widths), from the
    // paragraph's start, for a layout of the whole paragraph to take. Not part of comparisons.
    QtInternals::LineData data = {};
    bool fallback = false;  // shares a run of text with a glyph of a fallback font
    bool operator==(const Line& other) const {
      return start == other.start && height == other.height && clean == other.clean;
    }
  };

  TLineWrap(const QFont& font, const QTextOption& option, qreal lineWidth);

  // The paragraph is `text`; its lines are settled up to the one holding `settle` at least.
  void SetText(const QString& text, int settle = INT_MAX);
  // At `at`, `removed` characters of the paragraph give way to `added`. The lines are settled up
  // to the one holding `settle` at least (in the new text).
  void Replace(int at, int removed, const QString& added, int settle = INT_MAX);
  // Settles the lines up to the one holding `settle`. False when nothing was left to settle.
  bool Settle(int settle = INT_MAX);

  // Lines from `SettledLines()` on are estimates, waiting to be settled.
  const std::vector<Line>& Lines() const { return lines_; }
  std::size_t SettledLines() const { return settled_; }
  bool Settled() const { return settled_ == lines_.size(); }
  const QString& Text() const { return text_; }
  // Whether a settled line shares a run of text with a glyph of a fallback font: then the line
  // heights are the windows' own, not always QTextLayout's.
  bool UsesFallbackFonts() const {
    return std::any_of(lines_.cbegin(), lines_.cbegin() + qsizetype(settled_),
                       [](const Line& line) { return line.fallback; });
  }
  // The paragraph's character attributes as QTextLayout works them out (grapheme and line
  // breaks, white space), gathered from the windows. They do not depend on the lines: they are
  // known unless an edit among the estimates has not been settled yet.
  const std::vector<QtInternals::CharAttributes>& Attributes() const { return attributes_; }
  bool AttributesKnown() const { return attributesKnown_; }
  // How many characters the last call laid out, windows laid out again included.
  qsizetype LaidOut() const { return laidOut_; }

  // Whether a line that begins at `start` is a clean start, from which QTextLayout's breaks and
  // shaping depend on nothing before it: the paragraph's start, a break opportunity
  // (`lineBreak`), or a line start where a word too long for a line was broken and the text
  // around it is shaped alike in any window.
  bool CleanStart(int start, bool lineBreak) const;

 private:
  // Lays out windows from the clean line start `from` and appends their lines to `out`, until
  // `enough` says that a line (not appended) is where to stop, or the paragraph ends. Returns
  // whether the paragraph's end was reached.
  template <class Enough>
  bool LayOutFrom(int from, std::vector<Line>& out, Enough enough);
  // One window, [from, from + length): its lines whose end the window decides, the last of
  // them known by its start only.
  void LayOutWindow(int from, int length, std::vector<Line>& out);
  void TakeParagraphLook();
  // Lines after the settled ones, starting at `from`, where nothing is known: spaced as the
  // settled lines are.
  void Estimate(int from);

  QFont font_;
  QTextOption option_;
  QTextOption windowOption_;    // the paragraph's direction made explicit
  bool whole_ = false;          // laid out as one window
  bool breaksAnywhere_ = true;  // a line start where a word was broken may be clean
  qreal lineWidth_;
  QString text_;
  std::vector<Line> lines_;
  std::vector<QtInternals::CharAttributes> attributes_;
  bool attributesKnown_ = true;
  bool attributesWhole_ = false;  // worked out for the whole paragraph at once, and not edited
  std::size_t settled_ = 0;
  qsizetype laidOut_ = 0;
};
