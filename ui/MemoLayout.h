#pragma once

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTimer>
#include <vector>

class TLongBlockLines;

// The editor's document layout: Qt's plain-text layout, except that a long block is given its
// lines from a TLineWrap kept with the block, which lays out again only around each edit,
// where Qt would lay out and shape the whole block at every keystroke. The block's own
// QTextLayout then holds exactly the lines Qt would have made, so that painting, the caret,
// selections, input methods and accessibility work on it as on any block; its text is shaped
// only where it is drawn or measured.
class TMemoLayout : public QPlainTextDocumentLayout {
  Q_OBJECT

 public:
  explicit TMemoLayout(QTextDocument* document);

  QRectF blockBoundingRect(const QTextBlock& block) const override;

  // From this length on a block's lines come from its own wrap.
  static constexpr int kLongBlock = 10'000;
  // How far past an edit its lines are settled at once (more than a screen holds), and how much
  // more each turn of the idle loop settles (a few milliseconds).
  static constexpr int kSettleAhead = 32'768;

 protected:
  void documentChanged(int from, int removed, int added) override;

 private:
  struct Edit {
    int at, removed, added;
  };
  // Gives a long block's layout its lines, after the edit if there is one and the block's wrap
  // still fits the layout; else afresh. False where Qt's layout must lay the block out.
  bool LayOutLongBlock(const QTextBlock& block, const Edit* edit) const;
  bool GiveLines(const QTextBlock& block, const TLongBlockLines& lines) const;
  void SettleSome();
  bool TakesLongBlocks() const;

  int blockCount_;
  mutable std::vector<QTextBlock> unsettled_;  // blocks whose lines the idle loop settles
  mutable QTimer settle_;
};
