#pragma once

#include <QClipboard>
#include <QPlainTextEdit>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class TIntakeProgress;
class TMemoLayout;

// The editor of the page body. Text from the clipboard, the selection or a paste goes in as
// plain text only, straight into the document; every paste reads the clipboard once, through
// ReadClipboardPieces.
class TMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TMemo(QWidget* parent = nullptr);

  // Inserts the text at the caret, replacing the selection, as one undo step. Given in pieces
  // (as a big paste comes), it is taken in piece by piece, each given up once it is in. The
  // caret is shown after the text; where that is far into a giant line, once the idle loop has
  // laid out the line up to it. `readMs`: how long reading the text from another program took,
  // which the progress indication goes on from.
  void InsertText(QStringList pieces, qint64 readMs = 0);
  // A test seam: what one slice of a text going in may take of the event loop's time (0: each
  // part of the text a slice of its own), so that a test's text goes in slices on any machine.
  void SetSliceMs(qint64 ms) { sliceMs_ = ms; }
  // Replaces the whole text, as a page or a draft is opened: a fresh undo history, the caret
  // from `anchor` to `position` (each kept within the text) and in view. `caption` says what
  // is being done, where a progress indication is shown.
  void LoadText(QString text, const QString& caption, int anchor = 0, int position = 0);

  // A text too big to go in at once (more than a slice of the event loop's time) goes in a
  // slice at a time, the window answering meanwhile, with a progress indication after a moment
  // where it takes longer than a second. Until it is all in, the text area is not drawn anew (a
  // paste leaves the old picture, a load an empty area) and does not scroll, the caret does not
  // blink, keys and composed text are held and then handled in order, the mouse does nothing in
  // it, and more text to insert or load waits its turn.
  bool TakingText() const { return intake_ != nullptr; }

  // What an input method is told: the caret's line, but no more than a window of text around
  // the caret. QInputMethod asks through the two-argument form, QWidget's events through the one.
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;

 signals:
  // A text began to go in a slice at a time, or it is all in.
  void TakingTextChanged(bool taking);

 protected:
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Intake;
  struct IntakeDeleter {
    void operator()(Intake* intake) const;
  };
  using IntakePointer = std::unique_ptr<Intake, IntakeDeleter>;
  void StartIntake(IntakePointer intake);
  void TakeSlice();
  void EndIntake();
  // The progress indication, once the work has gone on `elapsed` ms and looks to take long;
  // `share` as TIntakeProgress::Show takes it.
  void ShowProgress(const QString& caption, double share, qint64 elapsed);
  static constexpr QStringView kPasteCaption = u"貼り付けています…";
  // Of the bar, what reading another program's text fills: about its share of the time.
  static constexpr double kReadShare = 0.3;

  // Long blocks keep their layout's shaping and break points between paints (see the source).
  void KeepLongBlocksShaped(int from, int removed, int added);

  // A caret that waits to be shown is shown now, its line laid out first.
  void ShowCaretNow();
  void KeepViewWhileCaretWaits(const std::function<void()>& handle);

  // The clipboard's text (ReadClipboardPieces), and how long it took to read.
  QStringList ReadClipboard(QClipboard::Mode mode, qint64& readMs);
  // Which clipboard the data is, if it is one.
  static std::optional<QClipboard::Mode> ClipboardOf(const QMimeData* source);

  // While the context menu is made: whether the text read for it is there to paste.
  std::optional<bool> menuCanPaste_;
  TMemoLayout* layout_;
  bool caretWaits_ = false;                        // to be shown once its line is laid out
  IntakePointer intake_;                           // the text going in a slice at a time
  std::deque<std::function<void()>> afterIntake_;  // held keys and texts, in their order
  TIntakeProgress* progress_ = nullptr;
  qint64 sliceMs_ = 12;  // what one slice may take of the event loop's time
};
