#include "Memo.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <functional>

#include "MemoLayout.h"

namespace {

// From this length on a block keeps its shaped text: below it, shaping a line anew costs less
// than keeping it.
constexpr int kLongBlock = TMemoLayout::kLongBlock;
// The block state that marks a block whose layout keeps its shaped text. Nothing else in the
// editor sets block states.
constexpr int kKeepsShaping = 1;
// How much of the caret's line, on either side of it, an input method is told.
constexpr int kSurrounding = 1000;

}  // namespace

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
  auto* text = new QTextDocument(this);
  layout_ = new TMemoLayout(text);
  // Qt's editor has its layout wrap at the viewport's width, whenever that changes.
  layout_->SetWrapWidth([this] { return qreal(viewport()->width()); });
  text->setDocumentLayout(layout_);
  setDocument(text);
  connect(layout_, &TMemoLayout::LinesSettled, this, [this] {
    if (caretWaits_ && layout_->SettledThrough(textCursor().position())) ShowCaretNow();
  });
  // Before the editor lays out what changed, so that the layout keeps what it works out.
  connect(document(), &QTextDocument::contentsChange, this, &TMemo::KeepLongBlocksShaped);
}

// A block's layout forgets its shaped glyphs and break points after every layout and every
// paint, unless told to keep them, and works them out again for the whole block at the next
// paint or caret move: for a very long line, at every caret blink and several times per
// keystroke (the benchmark's long-line rows show what it costs). Long blocks keep them, at about 30
// bytes a character; a block that becomes short again gives them up at its next layout. Only blocks
// that are or were long are asked for their layout: asking makes one, which a short block not shown
// has no need of.
void TMemo::KeepLongBlocksShaped(int from, int, int added) {
  const QTextDocument* doc = document();
  const QTextBlock last = doc->findBlock(from + added);
  for (QTextBlock block = doc->findBlock(from); block.isValid(); block = block.next()) {
    const bool longBlock = block.length() > kLongBlock;
    if (longBlock || block.userState() == kKeepsShaping) {
      block.layout()->setCacheEnabled(longBlock);
      block.setUserState(longBlock ? kKeepsShaping : -1);
    }
    if (block == last) break;
  }
}

void TMemo::ShowCaretNow() {
  if (!caretWaits_) return;
  caretWaits_ = false;
  layout_->SettleThrough(textCursor().position());
  ensureCursorVisible();
}

// Qt's editor brings the caret into view when it is set, and after the key or click that pasted:
// a caret that waits to be shown keeps the view where it was.
void TMemo::KeepViewWhileCaretWaits(const std::function<void()>& handle) {
  const int top = verticalScrollBar()->value();
  handle();
  if (caretWaits_) verticalScrollBar()->setValue(top);
}

// A key or a composed word acts at the caret, which must be in view and on its true line first.
void TMemo::keyPressEvent(QKeyEvent* event) {
  ShowCaretNow();
  KeepViewWhileCaretWaits([&] { QPlainTextEdit::keyPressEvent(event); });
}

void TMemo::inputMethodEvent(QInputMethodEvent* event) {
  ShowCaretNow();
  QPlainTextEdit::inputMethodEvent(event);
}

// An input method is told the text around the caret, which Qt's editor gives as the caret's whole
// line: a giant line would go to it at every key (ibus with mozc then stops composing, and the
// keys arrive as plain letters). It is told at most kSurrounding characters on either side, however
// it asks.
QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const {
  return inputMethodQuery(query, QVariant());
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const {
  QVariant value = QPlainTextEdit::inputMethodQuery(query, argument);
  if (query != Qt::ImSurroundingText && query != Qt::ImCursorPosition &&
      query != Qt::ImAnchorPosition)
    return value;
  const QTextCursor cursor = textCursor();
  const QTextBlock block = cursor.block();
  const int length = block.length() - 1;
  if (length <= 2 * kSurrounding) return value;
  const int at = cursor.position() - block.position();
  int from = std::max(0, at - kSurrounding);
  int to = std::min(length, at + kSurrounding);
  // Whole characters only.
  const auto low = [&](int i) {
    return document()->characterAt(block.position() + i).isLowSurrogate();
  };
  if (from > 0 && low(from)) --from;
  if (to < length && low(to)) ++to;
  if (query == Qt::ImSurroundingText) return value.toString().mid(from, to - from);
  return std::clamp(value.toInt() - from, 0, to - from);
}

// A click puts the caret where the user points: the old one need not be shown.
void TMemo::mousePressEvent(QMouseEvent* event) {
  caretWaits_ = false;
  QPlainTextEdit::mousePressEvent(event);
}

// The middle button pastes when it is let go.
void TMemo::mouseReleaseEvent(QMouseEvent* event) {
  KeepViewWhileCaretWaits([&] { QPlainTextEdit::mouseReleaseEvent(event); });
}
