#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "IntakeProgress.h"
#include "Memo.h"
#include "MemoLayout.h"

// The text going into the editor a slice at a time, for a paste, a page or a draft.
//
// One edit block runs from the first slice to the last, across the event loop's turns, so that
// a paste stays one undo step: after a slice that ends in a short line it is ended, so that the
// layout (and everyone else) hears of that slice's blocks, and joined again by the next slice;
// inside a long line it stays open, so that the line is laid out once, when it is all in, and
// not again at every slice. While it is open the document's layout holds lines of the text as
// it was: nothing may draw or measure the changed blocks, so the text area paints nothing, the
// caret stays where the text goes in (on a line laid out before), and nothing scrolls.

using namespace Qt::Literals::StringLiterals;

namespace {

// The most characters given to the document at once (a slice checks the time between them).
constexpr qsizetype kPart = 64 * 1024;
// The progress indication comes once the work has gone on this long and looks to take longer
// than a second in all.
constexpr qint64 kProgressAfterMs = 400;
constexpr qint64 kProgressFromMs = 1000;

}  // namespace

struct TMemo::Intake {
  QTextCursor cursor;  // where the text goes, in the open edit block
  QStringList pieces;
  qsizetype next = 0;    // the piece going in
  qsizetype offset = 0;  // how much of it is in
  qint64 total = 0, done = 0;
  bool load = false;  // a whole new text, without undo
  bool undoWas = true;
  int anchor = 0, position = 0;  // the caret after a load
  QString caption;
  QElapsedTimer clock;
  // Where the text was read from another program first: how long that took, and the share of
  // the progress bar that it filled.
  qint64 readMs = 0;
  double shownFrom = 0;
  bool sliced = false;  // went on after the first slice
  bool closed = false;  // the edit block was ended after the last slice, to be joined again
  QCursor viewportCursor;
  Qt::TextInteractionFlags interaction;

  // The next part of the text: at most kPart characters, never cutting "\r\n" (one line break
  // only where the cursor is given both at once) or a surrogate pair. A piece is given up once
  // it is in.
  QString NextPart() {
    // Read through `at`, not `[]`: a piece may share its text with its giver (a draft read
    // back), and writing access would copy it whole.
    QString& piece = pieces[next];
    qsizetype end = std::min(piece.size(), offset + kPart);
    while (end < piece.size() &&
           (piece.at(end - 1) == u'\r' || piece.at(end - 1).isHighSurrogate()))
      ++end;
    QString part;
    if (end < piece.size()) {
      part = piece.mid(offset, end - offset);
      offset = end;
      return part;
    }
    part = offset == 0 ? std::move(piece) : piece.mid(offset);
    piece = QString();
    offset = 0;
    ++next;
    if (part.endsWith(u'\r') && next < pieces.size()) {
      part.chop(1);
      pieces[next].prepend(u'\r');
    }
    return part;
  }
};

void TMemo::IntakeDeleter::operator()(Intake* intake) const { delete intake; }

void TMemo::InsertText(QStringList pieces, qint64 readMs) {
  const bool empty = std::all_of(pieces.cbegin(), pieces.cend(), std::mem_fn(&QString::isEmpty));
  if (intake_) {
    if (!empty) afterIntake_.push_back([this, pieces = std::move(pieces)] { InsertText(pieces); });
    return;
  }
  if (empty || isReadOnly()) {
    if (progress_) progress_->hide();
    return;
  }
  IntakePointer intake(new Intake);
  intake->cursor = textCursor();
  intake->pieces = std::move(pieces);
  intake->caption = kPasteCaption.toString();
  intake->readMs = readMs;
  if (progress_ && progress_->isVisible()) intake->shownFrom = kReadShare;
  StartIntake(std::move(intake));
}

void TMemo::LoadText(QString text, const QString& caption, int anchor, int position) {
  if (intake_) {
    afterIntake_.push_back([=, this] { LoadText(text, caption, anchor, position); });
    return;
  }
  // As setPlainText does, with the text given in slices.
  setPlainText(QString());
  IntakePointer intake(new Intake);
  intake->load = true;
  intake->undoWas = document()->isUndoRedoEnabled();
  document()->setUndoRedoEnabled(false);
  intake->cursor = QTextCursor(document());
  intake->pieces = {std::move(text)};
  intake->anchor = anchor;
  intake->position = position;
  intake->caption = caption;
  StartIntake(std::move(intake));
}

void TMemo::StartIntake(IntakePointer intake) {
  caretWaits_ = false;
  intake_ = std::move(intake);
  for (const QString& piece : std::as_const(intake_->pieces)) intake_->total += piece.size();
  intake_->clock.start();
  intake_->cursor.beginEditBlock();
  // The caret stays before the text until it is all in, on a line that is laid out.
  QTextCursor caret = textCursor();
  caret.setKeepPositionOnInsert(true);
  setTextCursor(caret);
  TakeSlice();
}

void TMemo::TakeSlice() {
  Intake& in = *intake_;
  QElapsedTimer slice;
  slice.start();
  if (in.closed) {
    in.cursor.joinPreviousEditBlock();
    in.closed = false;
  }
  while (in.next < in.pieces.size()) {
    const QString part = in.NextPart();
    if (!part.isEmpty()) in.cursor.insertText(part);
    in.done += part.size();
    if (slice.elapsed() >= sliceMs_) break;
  }
  if (in.next >= in.pieces.size()) {
    EndIntake();
    return;
  }
  if (!in.sliced) {
    in.sliced = true;
    // A paste keeps the picture of the text as it was; a load shows an empty text area.
    if (!in.load) viewport()->setUpdatesEnabled(false);
    verticalScrollBar()->setEnabled(false);
    in.viewportCursor = viewport()->cursor();
    viewport()->setCursor(Qt::BusyCursor);
    // Nor does the caret blink: each blink would measure its line as the layout holds it,
    // reading the whole block's text again.
    in.interaction = textInteractionFlags();
    setTextInteractionFlags(Qt::NoTextInteraction);
    emit TakingTextChanged(true);
  }
  // Where the text has gone on past a line break into a short line, the layout is told of the
  // slice's blocks now, so that the end has only the last slice's to hear of; the next slice
  // joins the same edit block again (one undo step still). Inside a long line the block stays
  // open: that line is laid out once, at the end.
  if (in.cursor.block().length() <= TMemoLayout::kLongBlock) {
    in.cursor.endEditBlock();
    in.closed = true;
  }
  const double share = in.total > 0 ? double(in.done) / double(in.total) : 1.0;
  ShowProgress(in.caption, in.shownFrom + (1 - in.shownFrom) * share,
               in.clock.elapsed() + in.readMs);
  QTimer::singleShot(0, this, &TMemo::TakeSlice);
}

void TMemo::ShowProgress(const QString& caption, double share, qint64 elapsed) {
  const bool shown = progress_ && progress_->isVisible();
  if (!shown && (elapsed < kProgressAfterMs ||
                 (share >= 0 && (share == 0 || double(elapsed) / share <= kProgressFromMs))))
    return;
  if (!progress_) progress_ = new TIntakeProgress(*this);
  progress_->Show(caption, share);
}

void TMemo::EndIntake() {
  const IntakePointer in = std::move(intake_);
  QTextCursor cursor = in->cursor;
  // A giant line is laid out a screen past where the text begins, and the rest in the idle
  // loop, the window answering meanwhile; the view stays where it was until the caret's line
  // is laid out, rather than show lines that are not yet the line's.
  layout_->SetSettleChangesLater(true);
  cursor.endEditBlock();
  layout_->SetSettleChangesLater(false);
  if (in->load) {
    document()->setUndoRedoEnabled(in->undoWas);
    document()->setModified(false);
    const int end = document()->characterCount() - 1;
    cursor.setPosition(std::clamp(in->anchor, 0, end));
    cursor.setPosition(std::clamp(in->position, 0, end), QTextCursor::KeepAnchor);
  }
  if (progress_) progress_->hide();
  if (in->sliced) {
    setTextInteractionFlags(in->interaction);
    viewport()->setCursor(in->viewportCursor);
    verticalScrollBar()->setEnabled(true);
    viewport()->setUpdatesEnabled(true);
    viewport()->update();
  }
  caretWaits_ = !layout_->SettledThrough(cursor.position());
  // The caret's own cursor, which kept its place, is given up for the one after the text.
  KeepViewWhileCaretWaits([&] { setTextCursor(cursor); });
  if (!caretWaits_) ensureCursorVisible();
  if (in->sliced) emit TakingTextChanged(false);
  // What was held meanwhile, in order, until one of them starts a text going in again.
  while (!intake_ && !afterIntake_.empty()) {
    const std::function<void()> next = std::move(afterIntake_.front());
    afterIntake_.pop_front();
    next();
  }
}

// Keys and composed text wait for the text to be in; what they do depends on it.
bool TMemo::event(QEvent* event) {
  if (intake_) {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::InputMethod:
        afterIntake_.push_back([this, held = std::shared_ptr<QEvent>(event->clone())] {
          QCoreApplication::sendEvent(this, held.get());
        });
        event->accept();
        return true;
      case QEvent::ContextMenu:
        return true;
      default:
        break;
    }
  }
  return QPlainTextEdit::event(event);
}

// The text area neither draws nor takes the mouse while the layout holds the text as it was.
bool TMemo::viewportEvent(QEvent* event) {
  if (intake_) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        event->accept();
        return true;
      default:
        break;
    }
  }
  return QPlainTextEdit::viewportEvent(event);
}

void TMemo::paintEvent(QPaintEvent* event) {
  if (intake_) return;  // the background alone
  QPlainTextEdit::paintEvent(event);
}
