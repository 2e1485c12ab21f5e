#include "MemoLayout.h"

#include <QtGui/private/qtextengine_p.h>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>
#include <memory>

#include "LineWrap.h"

namespace {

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

// Qt's layout keeps the width it wraps at to itself (its editor sets it), and a long block must
// wrap at that width: an explicit instantiation may name the private member.
using TextWidthGetter = qreal (QPlainTextDocumentLayout::*)() const;
TextWidthGetter textWidthGetter = nullptr;
template <TextWidthGetter Getter>
struct TakeTextWidthGetter {
  static inline const bool taken = (textWidthGetter = Getter, true);
};
template struct TakeTextWidthGetter<&QPlainTextDocumentLayout::textWidth>;

bool IsLong(const QTextBlock& block) {
  return block.isValid() && block.isVisible() && block.length() > TMemoLayout::kLongBlock;
}

}  // namespace

TMemoLayout::TMemoLayout(QTextDocument* document)
    : QPlainTextDocumentLayout(document), blockCount_(document->blockCount()) {}

// The lines' own layout makes room for a mark after each line when asked: then Qt's layout
// does it all.
bool TMemoLayout::TakesLongBlocks() const {
  return !(document()->defaultTextOption().flags() &
           QTextOption::AddSpaceForLineAndParagraphSeparators);
}

QRectF TMemoLayout::blockBoundingRect(const QTextBlock& block) const {
  if (IsLong(block) && block.layout()->lineCount() == 0 && TakesLongBlocks())
    LayOutLongBlock(block, nullptr);
  return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void TMemoLayout::documentChanged(int from, int removed, int added) {
  QTextDocument* doc = document();
  const QTextBlock first = doc->findBlock(from);
  const QTextBlock last = doc->findBlock(qMax(0, from + removed + added - 1));
  if (first == last && doc->blockCount() == blockCount_ && IsLong(first) && TakesLongBlocks()) {
    // As Qt's layout does for a change within one block, with the block's lines worked out
    // again around the change only.
    const bool laidOut = first.layout()->lineCount() > 0;
    const qreal oldHeight = laidOut ? blockBoundingRect(first).height() : -1;
    const Edit edit{from - first.position(), removed, added};
    LayOutLongBlock(first, laidOut ? &edit : nullptr);
    if (blockBoundingRect(first).height() == oldHeight) {
      emit updateBlock(first);
    } else {
      emit documentSizeChanged(documentSize());
      emit update(QRectF(0., -doc->documentMargin(), 1000000000., 1000000000.));
    }
    return;
  }
  // Blocks that Qt's layout takes: lines kept for them no longer match their text.
  for (QTextBlock block = first; block.isValid(); block = block.next()) {
    if (dynamic_cast<TLongBlockLines*>(block.userData())) block.setUserData(nullptr);
    if (block == last) break;
  }
  QPlainTextDocumentLayout::documentChanged(from, removed, added);
  blockCount_ = doc->blockCount();
}

void TMemoLayout::LayOutLongBlock(const QTextBlock& block, const Edit* edit) const {
  const QTextDocument* doc = document();
  const QTextOption option = doc->defaultTextOption();
  const QFont font = doc->defaultFont();
  const qreal margin = doc->documentMargin();
  const qreal textWidth = (this->*textWidthGetter)();
  const qreal width = (textWidth <= 0 ? qreal(INT_MAX) : textWidth) - 2 * margin;
  QTextBlock writable = block;
  auto* lines = dynamic_cast<TLongBlockLines*>(block.userData());
  const QString text = block.text();
  if (!lines || !lines->Fits(font, option, width) || !edit) {
    lines = new TLongBlockLines(font, option, width);
    writable.setUserData(lines);
    lines->wrap.SetText(text);
  } else {
    lines->wrap.Replace(text, edit->at, edit->removed, edit->added);
  }

  // The block's layout takes the lines as its own: itemized, not shaped, placed as Qt's
  // layout places them.
  QTextLayout* layout = block.layout();
  layout->setTextOption(option);
  QTextEngine* engine = layout->engine();
  engine->invalidate();
  engine->clearLineData();
  engine->itemize();
  // The character attributes that the caret moves by and measures with: Qt would work them out
  // for the whole block at the first caret move.
  const std::vector<QCharAttributes>& attributes = lines->wrap.Attributes();
  // (Room for the attributes comes with room for a first glyph; the glyphs' room grows as
  // shaping needs it, for the text shown.)
  if (lines->wrap.Settled() && !text.isEmpty() && engine->ensureSpace(1)) {
    std::copy(attributes.cbegin(), attributes.cend(),
              reinterpret_cast<QCharAttributes*>(engine->layoutData->memory));
    engine->layoutData->haveCharAttributes = true;
  }
  qreal y = 0;
  for (const TLineWrap::Line& line : lines->wrap.Lines()) {
    QScriptLine placed = line.script;
    placed.x = QFixed::fromReal(margin);
    placed.y = QFixed::fromReal(y);
    engine->lines.append(placed);
    y += placed.height().ceil().toReal();
    if (placed.leading < 0) y += std::ceil(placed.leading.toReal());
  }

  const int lineCount = doc->lineCount();
  writable.setLineCount(int(engine->lines.size()));
  if (doc->lineCount() != lineCount)
    emit const_cast<TMemoLayout*>(this)->documentSizeChanged(documentSize());
}
