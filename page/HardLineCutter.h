#pragma once

#include <QString>
#include <QStringView>
#include <functional>

// The rule by which a text is cut into the page's lines, its hard lines: every line break ends
// a line, and what follows the last break is a line only if it is not empty. So an empty text
// has no line, and a text that ends in a break has as many lines as it has breaks. The text may
// come in pieces; a line met in more than one piece is joined before it is handed on.
class HardLineCutter {
 public:
  // What a break is: a newline (a page body read back), or either of the editor's separators,
  // U+2028 within a paragraph (Shift+Enter) and U+2029 between paragraphs.
  enum class Breaks { Newline, Separators };
  using Line = std::function<void(QStringView line)>;

  // Each line goes to `line`, valid during its call; with none, the lines are only counted.
  explicit HardLineCutter(Breaks breaks, Line line = {});

  void Feed(QStringView piece);
  // The text has ended: its last line, if it has one, is handed on.
  void Finish();
  qint64 Lines() const { return lines_; }

 private:
  template <class IsBreak>
  void FeedWith(QStringView piece, IsBreak isBreak);
  void Hand(QStringView line);

  Breaks breaks_;
  Line line_;
  QString joined_;        // the line so far, met in earlier pieces
  bool pending_ = false;  // a line has begun and not ended
  qint64 lines_ = 0;
};
