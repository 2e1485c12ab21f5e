#include "MemoLayout.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "QtInternals.h"

#ifdef SHEETLOOM_QT_PRIVATE_USED
#include "LineWrap.h"
#endif

TMemoLayout::TMemoLayout(QTextDocument* document)
    : QPlainTextDocumentLayout(document), blockCount_(document->blockCount()) {
  settle_.setSingleShot(true);
  settle_.setInterval(0);
  connect(&settle_, &QTimer::timeout, this, &TMemoLayout::SettleSome);
}

qreal TMemoLayout::WrapWidth() const {
  const qreal width = wrapWidth_ ? wrapWidth_() : 0;
  return width <= 0 ? qreal(INT_MAX) : width;
}

// Qt's layout of a block (QPlainTextDocumentLayout::layoutBlock), line by line the same, but
// for its search for the widest line: when it lays out again the block that held the widest and
// finds it narrower, Qt's measures every block of the text, making a layout for each; after a
// change of the width it wraps at, the first layout of that block does so too. In a text of a
// million lines that froze the window for a second or more at a keystroke. The widest line
// only sizes a horizontal scroll bar, which an editor that wraps does not have.
void TMemoLayout::LayOutBlock(const QTextBlock& block) const {
  const QTextDocument* doc = document();
  const qreal margin = doc->documentMargin();
  const QTextOption option = doc->defaultTextOption();
  QTextLayout* layout = block.layout();
  layout->setTextOption(option);
  int extraMargin = 0;
  if (option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
    extraMargin = QFontMetrics(block.charFormat().font()).horizontalAdvance(QChar(0x21B5));
  const qreal width = WrapWidth() - (2 * margin + extraMargin);
  qreal height = 0;
  layout->beginLayout();
  for (;;) {
    QTextLine line = layout->createLine();
    if (!line.isValid()) break;
    line.setLeadingIncluded(true);
    line.setLineWidth(width);
    line.setPosition(QPointF(margin, height));
    height += line.height();
    if (line.leading() < 0) height += std::ceil(line.leading());
  }
  layout->endLayout();
  const int lineCount = doc->lineCount();
  QTextBlock writable = block;
  writable.setLineCount(block.isVisible() ? layout->lineCount() : 0);
  if (doc->lineCount() != lineCount)
    emit const_cast<TMemoLayout*>(this)->documentSizeChanged(documentSize());
}

// Every block is laid out here, never by Qt's layout (which would search for the widest line).
QRectF TMemoLayout::blockBoundingRect(const QTextBlock& block) const {
  if (block.isValid() && block.layout()->lineCount() == 0 && !LayOutLongBlock(block, nullptr))
    LayOutBlock(block);
  return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void TMemoLayout::documentChanged(int from, int removed, int added) {
  QTextDocument* doc = document();
  const QTextBlock first = doc->findBlock(from);
  const QTextBlock last = doc->findBlock(qMax(0, from + removed + added - 1));
  if (first.isValid() && first == last && doc->blockCount() == blockCount_) {
    // As Qt's layout does for a change within one block; a long block's lines are worked out
    // again around the change only.
    const TextChange change{from - first.position(), removed, added};
    const bool laidOut = first.layout()->lineCount() > 0;
    qreal oldHeight = -1;
    if (!LayOutLongBlock(first, laidOut ? &change : nullptr, change.at,
                         laidOut ? &oldHeight : nullptr)) {
      oldHeight = blockBoundingRect(first).height();
      LayOutBlock(first);
    }
    if (blockBoundingRect(first).height() == oldHeight) {
      emit updateBlock(first);
    } else {
      emit documentSizeChanged(documentSize());
      emit update(QRectF(0., -doc->documentMargin(), 1000000000., 1000000000.));
    }
    return;
  }
  ForgetLongLines(first, last);
  // Qt's layout only lets go of the changed blocks' lines here: they are laid out when asked.
  QPlainTextDocumentLayout::documentChanged(from, removed, added);
  blockCount_ = doc->blockCount();
}

#ifdef SHEETLOOM_QT_PRIVATE_USED

namespace {

// A long block whose layout holds nothing but its text: a word being composed, or the formats
// an input method gives it, are laid out by Qt's layout.
bool IsLong(const QTextBlock& block) {
  return block.isValid() && block.isVisible() && block.length() > TMemoLayout::kLongBlock &&
         block.layout()->preeditAreaText().isEmpty() && block.layout()->formats().isEmpty();
}

}  // namespace

// A long block's lines, kept with the block for the width, face and options they were made for.
class TLongBlockLines : public QTextBlockUserData {
 public:
  TLongBlockLines(const QFont& font, const QTextOption& option, qreal width)
      : wrap(font, option, width), font_(font), option_(option), width_(width) {}

  bool Fits(const QFont& font, const QTextOption& option, qreal width) const {
    return width == width_ && font == font_ && option.wrapMode() == option_.wrapMode() &&
           option.flags() == option_.flags() && option.textDirection() == option_.textDirection() &&
           option.alignment() == option_.alignment() &&
           option.tabStopDistance() == option_.tabStopDistance() && option.tabs() == option_.tabs();
  }

  TLineWrap wrap;

 private:
  QFont font_;
  QTextOption option_;
  qreal width_;
};

// The lines' own layout makes room for a mark after each line when asked: then Qt's layout
// does it all.
bool TMemoLayout::TakesLongBlocks() const {
  return !(document()->defaultTextOption().flags() &
           QTextOption::AddSpaceForLineAndParagraphSeparators);
}

// Lines kept for blocks that a change split or joined no longer match their text.
void TMemoLayout::ForgetLongLines(const QTextBlock& first, const QTextBlock& last) {
  for (QTextBlock block = first; block.isValid(); block = block.next()) {
    if (dynamic_cast<TLongBlockLines*>(block.userData())) block.setUserData(nullptr);
    if (block == last) break;
  }
}

bool TMemoLayout::LayOutLongBlock(const QTextBlock& block, const TextChange* change, int changed,
                                  qreal* oldHeight) const {
  if (!IsLong(block) || !TakesLongBlocks()) return false;
  if (oldHeight) *oldHeight = QPlainTextDocumentLayout::blockBoundingRect(block).height();
  const QTextDocument* doc = document();
  const QTextOption option = doc->defaultTextOption();
  const QFont font = doc->defaultFont();
  const qreal margin = doc->documentMargin();
  const qreal width = WrapWidth() - 2 * margin;
  QTextBlock writable = block;
  auto* lines = dynamic_cast<TLongBlockLines*>(block.userData());
  // The kept lines follow the block's edits; lines that missed one start afresh.
  const bool followed =
      lines && change &&
      lines->wrap.Text().size() + change->added - change->removed == block.length() - 1;
  if (!followed || !lines->Fits(font, option, width)) {
    lines = new TLongBlockLines(font, option, width);
    writable.setUserData(lines);
    lines->wrap.SetText(block.text(), later_ ? changed + kSettleAhead : INT_MAX);
  } else {
    // The block's old layout lets go of the old text, which the wrap then edits in place.
    QtInternals::Release(*block.layout());
    const int at = block.position() + change->at;
    // Settled past the caret by more than a screen; the lines after wait for the idle loop.
    lines->wrap.Replace(change->at, change->removed,
                        QtInternals::Text(*doc, at, at + change->added),
                        change->at + (later_ ? 0 : change->added) + kSettleAhead);
  }
  if (!lines->wrap.Settled()) WaitToSettle(block);
  return GiveLines(block, *lines, true);
}

void TMemoLayout::WaitToSettle(const QTextBlock& block) const {
  if (std::find(unsettled_.cbegin(), unsettled_.cend(), block) == unsettled_.cend())
    unsettled_.push_back(block);
  settle_.start();
}

// Where a fallback font draws, QTextLayout makes the lines of a whole run of text as tall as that
// font: Qt's layout lays the block out (the wrap follows the edits all the same).
bool TMemoLayout::GiveLines(const QTextBlock& block, const TLongBlockLines& lines,
                            bool newText) const {
  if (lines.wrap.UsesFallbackFonts()) return false;
  // The block's layout takes the lines as its own, placed as Qt's layout places them. Lines
  // settled later only replace the lines: the items, and what was shaped of them, stay.
  const QTextDocument* doc = document();
  QTextLayout* layout = block.layout();
  const std::vector<TLineWrap::Line>& all = lines.wrap.Lines();
  const int length = int(lines.wrap.Text().size());
  QtInternals::GiveLines(
      *layout, doc->defaultTextOption(), lines.wrap.Text(), !newText,
      lines.wrap.AttributesKnown() ? lines.wrap.Attributes().data() : nullptr, all.size(),
      doc->documentMargin(), [&](std::size_t line) {
        QtInternals::LineData placed = all[line].data;
        if (line >= lines.wrap.SettledLines()) {
          // An estimate: it only has to hold the text up to the next one.
          placed.from = all[line].start;
          placed.length = (line + 1 < all.size() ? all[line + 1].start : length) - placed.from;
          placed.trailingSpaces = 0;
          placed.hasTrailingSpaces = false;
        }
        return placed;
      });
  const int lineCount = doc->lineCount();
  QTextBlock writable = block;
  writable.setLineCount(layout->lineCount());
  if (doc->lineCount() != lineCount)
    emit const_cast<TMemoLayout*>(this)->documentSizeChanged(documentSize());
  return true;
}

// A slice of the lines that an edit left unsettled, then the rest later.
void TMemoLayout::SettleSome() {
  if (unsettled_.empty()) return;
  const QTextBlock block = unsettled_.front();
  auto* lines = block.isValid() ? dynamic_cast<TLongBlockLines*>(block.userData()) : nullptr;
  if (!lines || lines->wrap.Settled()) {
    unsettled_.erase(unsettled_.begin());
  } else {
    // A turn settles what takes about a frame's time: the piece grows while turns are short
    // and shrinks when one was long. (Each turn also hands the block's layout all its lines.)
    QElapsedTimer turn;
    turn.start();
    const std::vector<TLineWrap::Line>& all = lines->wrap.Lines();
    lines->wrap.Settle(all[lines->wrap.SettledLines()].start + piece_);
    Settled(block, *lines);
    const qint64 took = turn.elapsed();
    if (took < kSettleTurnMs / 2)
      piece_ = std::min(piece_ * 2, 64 * kSettleAhead);
    else if (took > kSettleTurnMs * 2)
      piece_ = std::max(piece_ / 2, kSettleAhead);
  }
  if (!unsettled_.empty()) settle_.start();
}

void TMemoLayout::Settled(const QTextBlock& block, const TLongBlockLines& lines) {
  if (lines.wrap.Settled())
    unsettled_.erase(std::remove(unsettled_.begin(), unsettled_.end(), block), unsettled_.end());
  if (!GiveLines(block, lines, false)) LayOutBlock(block);
  emit documentSizeChanged(documentSize());
  emit update(QRectF(0., -document()->documentMargin(), 1000000000., 1000000000.));
  emit LinesSettled();
}

// A block that Qt's layout lays out (a fallback font draws in it, or a word is composed) is
// settled as Qt's lines always are.
bool TMemoLayout::SettledThrough(int position) const {
  const QTextBlock block = document()->findBlock(position);
  const auto* lines = dynamic_cast<const TLongBlockLines*>(block.userData());
  if (!lines || lines->wrap.Settled() || !IsLong(block) || !TakesLongBlocks() ||
      lines->wrap.UsesFallbackFonts())
    return true;
  return position - block.position() < lines->wrap.Lines()[lines->wrap.SettledLines()].start;
}

void TMemoLayout::SettleThrough(int position) {
  if (SettledThrough(position)) return;
  const QTextBlock block = document()->findBlock(position);
  auto* lines = dynamic_cast<TLongBlockLines*>(block.userData());
  lines->wrap.Settle(position - block.position() + kSettleAhead);
  Settled(block, *lines);
}

#else

// Without Qt's internals a block's layout cannot be given lines: every block is laid out whole,
// as Qt's own editor does.

bool TMemoLayout::LayOutLongBlock(const QTextBlock&, const TextChange*, int, qreal*) const {
  return false;
}

void TMemoLayout::ForgetLongLines(const QTextBlock&, const QTextBlock&) {}

void TMemoLayout::SettleSome() {}

bool TMemoLayout::SettledThrough(int) const { return true; }

void TMemoLayout::SettleThrough(int) {}

#endif
