#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

#include "DraftStore.h"
#include "DraftWriter.h"
#include "HardLineCutter.h"

class TForm1;

// Keeps the main window's state in a draft while the program runs, so that a run that ends any
// other way than by closing the window (a kill, a crash, a lost display, a power cut) can be taken
// up again at the next start. The draft is written a moment after a change (once the window has
// been still for a second, at the latest a few seconds after the first change), never while a
// key is handled: the editor's blocks are copied in short slices on the event loop, and a thread
// of the writer's own writes, syncs and renames. A normal close removes it.
class TDraftKeeper : public QObject {
  Q_OBJECT

 public:
  // One-line reports (each kind of failure once) go to `report`, else to stderr.
  // `steps` are the writer's (see TDraftWriteSteps).
  explicit TDraftKeeper(TForm1& window, const QString& folder = DraftFolder(),
                        std::function<void(const QString&)> report = {},
                        TDraftWriteSteps steps = {});
  ~TDraftKeeper() override;  // keeps the draft: only a normal close removes it

  // Asks about the newest draft of a run that ended abnormally; 「いいえ」 removes it and the
  // next newest is offered, 「はい」 restores it (the others wait for a later start). A draft that
  // cannot be read is set aside, unasked.
  void OfferRestore();
  // Writes the latest state now and waits until it is on the disk. While the editor takes in a
  // text a slice at a time, the last draft written whole is kept instead (the state before
  // that text), once one being written is done.
  void WriteNow();
  // SIGTERM, SIGHUP and SIGINT write the latest state first and then end the program as the
  // signal would, leaving the draft. Where that is not done within kSignalPatience (the window
  // is busy, say in a long paste, or the disk is slow), the draft being written is given up and
  // the program ends all the same, leaving the last draft that was written whole.
  void HandleTerminationSignals();
  static constexpr std::chrono::milliseconds kSignalPatience{500};

  // How long the window must be still, the longest wait after a first change, and how long one
  // slice of copying may hold the event loop.
  void SetTiming(std::chrono::milliseconds still, std::chrono::milliseconds longest,
                 std::chrono::microseconds slice);

  // Nothing waits to be written and nothing is being written.
  bool Idle() const { return !dirty_ && !writing_; }
  QString DraftPath() const { return store_.DraftPath(); }

 signals:
  // A draft is in place.
  void Written();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Changed();
  void ContentsChanged(int position);
  void Memo1Busy(bool busy);
  void StartWrite();
  void Slice(bool unbounded);
  void Finished(int errorNumber);
  void EndNormally();
  void EndBySignal(int number);
  // From any thread: nothing more is written, and the draft under way is removed.
  void GiveUpDraft();
  static void AwaitTerminationSignals();
  void Report(int errorNumber, const QString& message);
  enum class Answer { Restore, Discard, Later };
  Answer Ask(const TDraftContents& draft);
  // The draft read on a thread of its own, the window answering meanwhile. `ending`: the program
  // began to end first (nothing read).
  std::optional<TDraftContents> ReadAnswering(const TDraftStore::Abandoned& draft, QString* error,
                                              bool* ending) const;

  TForm1& window_;
  TDraftStore store_;
  TDraftWriter writer_;
  QTimer still_, longest_, slice_;
  std::chrono::microseconds sliceBudget_{2000};
  std::function<void(const QString&)> report_;
  QList<int> reported_;

  bool dirty_ = false;      // the window changed since the last draft began
  bool writing_ = false;    // a draft is being copied or written
  bool finishing_ = false;  // every block is handed over; later changes no longer matter to it
  bool ended_ = false;      // the window was closed normally
  bool sessionEnding_ = false;
  int nextBlock_ = 0;   // the next block to copy, how much of it is copied, and where the rest
  int nextOffset_ = 0;  // starts
  int nextPosition_ = 0;
  HardLineCutter lines_{HardLineCutter::Breaks::Separators};  // counts the lines copied
  // A restored draft, removed once this run's own draft is in place.
  std::optional<TDraftStore::Abandoned> adopted_;
};
