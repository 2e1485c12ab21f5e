#pragma once

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTimer>
#include <functional>
#include <vector>

class TLongBlockLines;

// The editor's document layout: Qt's plain-text layout, except that it lays out each block
// itself (as Qt's does, without searching the whole text for its widest line), and that (where
// the build uses Qt's internals, see QtInternals.h) a long block is given its lines from a
// TLineWrap kept with the block, which lays out again only around each edit, where Qt would lay out
// and shape the whole block at every keystroke. The block's own QTextLayout then holds exactly the
// lines Qt would have made, so that painting, the caret, selections, input methods and
// accessibility work on it as on any block; its text is shaped only where it is drawn or measured.
class TMemoLayout : public QPlainTextDocumentLayout {
  Q_OBJECT

 public:
  // From this length on a block's lines come from its own wrap.
  static constexpr int kLongBlock = 10'000;
  // How far past an edit its lines are settled at once (more than a screen holds), and the
  // piece the idle loop settles at a time (a few milliseconds).
  static constexpr int kSettleAhead = 32'768;
  // How long a turn of the idle loop should take, about: its piece is made to fit.
  static constexpr int kSettleTurnMs = 16;

  explicit TMemoLayout(QTextDocument* document);

  QRectF blockBoundingRect(const QTextBlock& block) const override;

  // The width the editor has Qt's layout wrap at (its viewport's), asked whenever a long block
  // is laid out; none or 0: no limit.
  void SetWrapWidth(std::function<qreal()> width) { wrapWidth_ = std::move(width); }

  // While set, a change settles its long block's lines only a screen past where the change
  // begins, however much it adds: the idle loop settles the rest, and the window answers
  // meanwhile. (Otherwise a change is settled a screen past its end, where the caret goes.)
  void SetSettleChangesLater(bool later) { later_ = later; }
  // Whether the lines up to `position` are settled, so that a caret there is where Qt's layout
  // would put it.
  bool SettledThrough(int position) const;
  // Settles the lines up to `position` now.
  void SettleThrough(int position);

 signals:
  // The idle loop settled more lines.
  void LinesSettled();

 protected:
  void documentChanged(int from, int removed, int added) override;

 private:
  // A change of a block's text: where in the block, and how many characters went and came.
  struct TextChange {
    int at, removed, added;
  };
  // The width lines wrap at (no limit: INT_MAX), margins included.
  qreal WrapWidth() const;
  // Lays the block out whole.
  void LayOutBlock(const QTextBlock& block) const;
  // Gives a long block's layout its lines, after the change if there is one and the block's wrap
  // still fits the layout; else afresh. `changed`: where in the block its text changed;
  // `oldHeight`, if given: set to the block's height before. False where the block is not long,
  // or must be laid out whole.
  bool LayOutLongBlock(const QTextBlock& block, const TextChange* change, int changed = 0,
                       qreal* oldHeight = nullptr) const;
  static void ForgetLongLines(const QTextBlock& first, const QTextBlock& last);
  // `newText`: the block's text changed since its layout was last given lines.
  bool GiveLines(const QTextBlock& block, const TLongBlockLines& lines, bool newText) const;
  void SettleSome();
  // After more of a block's lines were settled, outside an edit.
  void Settled(const QTextBlock& block, const TLongBlockLines& lines);
  void WaitToSettle(const QTextBlock& block) const;
  bool TakesLongBlocks() const;

  int blockCount_;
  std::function<qreal()> wrapWidth_;
  bool later_ = false;
  mutable std::vector<QTextBlock> unsettled_;  // blocks whose lines the idle loop settles
  mutable QTimer settle_;
  int piece_ = kSettleAhead;  // what a turn of the idle loop settles
};
