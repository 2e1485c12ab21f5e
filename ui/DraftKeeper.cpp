#include "DraftKeeper.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "Application.h"
#include "Unit1.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// At most this much copied text waits for the writer's thread; the copying pauses meanwhile.
constexpr qint64 kMostWaiting = 128 * 1024;
constexpr std::chrono::milliseconds kThreadPause{2};
// Characters of one block copied at once.
constexpr int kLongestPiece = 32 * 1024;

// How long a normal close waits for the writer's thread to stop making and renaming files, and
// then for its own files to be removed; with the wait for the thread's end (see TDraftWriter),
// well under a second in all, however slow the disk.
constexpr std::chrono::milliseconds kStopPatience{200}, kRemovePatience{300};
// The same where a signal ends the program, after kSignalPatience.
constexpr std::chrono::milliseconds kGiveUpPatience{100};

// The termination signals reach their own thread through this pipe. The keeper they end is the
// one that handles them while it lives; that thread uses it under the lock.
int signalPipe[2] = {-1, -1};
std::mutex signalMutex;
TDraftKeeper* signalKeeper = nullptr;

// Ends the program as the signal would have, had it not been caught.
[[noreturn]] void EndAsSignalled(int number) {
  std::signal(number, SIG_DFL);
  std::raise(number);
  std::_Exit(128 + number);  // the signal is blocked on this thread: the shell's way, then
}

extern "C" void NoteSignal(int number) {
  const int saved = errno;
  const char byte = char(number);
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

void ReportToStderr(const QString& message) {
  std::fprintf(stderr, "sheetloom: %s\n", message.toLocal8Bit().constData());
}

}  // namespace

TDraftKeeper::TDraftKeeper(TForm1& window, const QString& folder,
                           std::function<void(const QString&)> report, TDraftWriteSteps steps)
    : window_(window),
      writer_([this](int errorNumber) { Finished(errorNumber); }, std::move(steps)),
      report_(report ? std::move(report) : ReportToStderr) {
  // Drafts are off for this run; the window goes on as ever.
  if (const QString refusal = store_.Open(folder); !refusal.isEmpty()) {
    report_(u"drafts cannot be kept in %1: %2"_s.arg(folder, refusal));
    return;
  }
  still_.setSingleShot(true);
  longest_.setSingleShot(true);
  slice_.setSingleShot(true);
  SetTiming(std::chrono::milliseconds(1000), std::chrono::milliseconds(4000), sliceBudget_);
  connect(&still_, &QTimer::timeout, this, &TDraftKeeper::StartWrite);
  connect(&longest_, &QTimer::timeout, this, &TDraftKeeper::StartWrite);
  connect(&slice_, &QTimer::timeout, this, [this] { Slice(false); });
  connect(&window, &TForm1::DraftStateChanged, this, &TDraftKeeper::Changed);
  connect(&window.Memo1Document(), &QTextDocument::contentsChange, this,
          [this](int position, int, int) { ContentsChanged(position); });
  connect(&window, &TForm1::Memo1BusyChanged, this, &TDraftKeeper::Memo1Busy);
  window.installEventFilter(this);
  // The session ends: what the window holds is written at once, and the close that may follow
  // is not the user's, so the draft stays.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this] {
    WriteNow();
    sessionEnding_ = true;
  });
}

TDraftKeeper::~TDraftKeeper() {
  {
    const std::lock_guard lock(signalMutex);
    if (signalKeeper == this) signalKeeper = nullptr;
  }
  writer_.Abandon();
}

void TDraftKeeper::SetTiming(std::chrono::milliseconds still, std::chrono::milliseconds longest,
                             std::chrono::microseconds slice) {
  still_.setInterval(still);
  longest_.setInterval(longest);
  sliceBudget_ = slice;
}

void TDraftKeeper::Changed() {
  if (!store_.IsOpen() || ended_) return;
  dirty_ = true;
  still_.start();
  if (!longest_.isActive()) longest_.start();
}

// A change in text already copied makes the copy stale: it is dropped and made again later. A
// change further on is copied when its turn comes.
void TDraftKeeper::ContentsChanged(int position) {
  if (writing_ && !finishing_ && position < nextPosition_) {
    writer_.Abandon();
    slice_.stop();
    writing_ = false;
  }
  Changed();
}

// A text going into the editor a slice at a time is no state to keep until it is all in: a copy
// under way is dropped (a draft already handed over to the writer holds the state before it),
// and none begins meanwhile.
void TDraftKeeper::Memo1Busy(bool busy) {
  if (busy) {
    if (writing_ && !finishing_) {
      writer_.Abandon();
      slice_.stop();
      writing_ = false;
      dirty_ = true;
    }
    return;
  }
  if (!dirty_) return;
  if (adopted_)
    StartWrite();
  else
    Changed();
}

void TDraftKeeper::StartWrite() {
  if (!store_.IsOpen() || ended_ || writing_ || !dirty_ || window_.Memo1Busy()) return;
  still_.stop();
  longest_.stop();
  dirty_ = false;
  writing_ = true;
  finishing_ = false;
  nextBlock_ = 0;
  nextOffset_ = 0;
  nextPosition_ = 0;
  lines_ = HardLineCutter(HardLineCutter::Breaks::Separators);
  writer_.Begin(store_.Folder(), store_.DraftName(), window_.DraftState());
  slice_.start(0);
}

// Copies blocks until the slice's time is up (or, unbounded, to the end), then hands the draft
// over to be finished. The draft counts the lines as the page does.
void TDraftKeeper::Slice(bool unbounded) {
  if (!writing_ || finishing_) return;
  const QTextDocument& document = window_.Memo1Document();
  QElapsedTimer clock;
  clock.start();
  const qint64 budget = std::chrono::nanoseconds(sliceBudget_).count();
  QTextBlock block = document.findBlockByNumber(nextBlock_);
  while (block.isValid()) {
    if (writer_.Backlog() > kMostWaiting) {
      if (!unbounded) {
        slice_.start(kThreadPause);
        return;
      }
      writer_.WaitBelow(kMostWaiting / 2);
    }
    // A long block is copied a piece at a time, so that neither a slice nor its copy grows
    // with it.
    const int length = block.length() - 1;  // without its separator
    const int take = std::min(length - nextOffset_, kLongestPiece);
    QString text;
    if (nextOffset_ == 0 && take == length) {
      text = block.text();
    } else {
      QTextCursor piece(block);
      piece.setPosition(block.position() + nextOffset_);
      piece.setPosition(block.position() + nextOffset_ + take, QTextCursor::KeepAnchor);
      text = piece.selectedText();
    }
    writer_.Append(text);
    lines_.Feed(text);
    nextOffset_ += take;
    const bool blockDone = nextOffset_ >= length;
    if (!blockDone) {
      nextPosition_ = block.position() + nextOffset_;
    } else {
      const QTextBlock next = block.next();
      if (next.isValid()) {
        lines_.Feed(u"\u2029");
        writer_.Append(u"\n");
        nextPosition_ = next.position();
      } else {
        nextPosition_ = document.characterCount();
      }
      ++nextBlock_;
      nextOffset_ = 0;
      block = next;
    }
    if (!unbounded && block.isValid() && clock.nsecsElapsed() >= budget) {
      slice_.start(0);
      return;
    }
  }
  finishing_ = true;
  lines_.Finish();
  writer_.Finish(lines_.Lines());
}

void TDraftKeeper::Finished(int errorNumber) {
  writing_ = false;
  finishing_ = false;
  if (ended_ || errorNumber == ECANCELED) return;  // the run ends
  if (errorNumber) {
    Report(errorNumber, u"the draft cannot be written to %1: %2"_s.arg(
                            store_.DraftPath(), qt_error_string(errorNumber)));
    return;  // tried again after the next change
  }
  if (adopted_) {
    store_.Discard(*adopted_);
    adopted_.reset();
  }
  emit Written();
  if (dirty_ && !still_.isActive() && !longest_.isActive()) StartWrite();
}

void TDraftKeeper::WriteNow() {
  if (!store_.IsOpen() || ended_) return;
  if (window_.Memo1Busy()) {
    // The editor is taking in a text: the last draft written whole stays, and one handed over
    // to the writer already is finished.
    if (writing_) {
      writer_.Wait();
      QCoreApplication::sendPostedEvents(&writer_, QEvent::MetaCall);
    }
    return;
  }
  for (int pass = 0; pass < 2 && (writing_ || dirty_); ++pass) {
    if (!writing_) StartWrite();
    slice_.stop();
    Slice(true);
    writer_.Wait();
    // The writer's report is waiting on the event loop: taken now.
    QCoreApplication::sendPostedEvents(&writer_, QEvent::MetaCall);
  }
}

// The window closes at once whatever the writer's thread is doing (a slow disk may hold it for
// long): once it makes and renames nothing more, its files are removed under it.
void TDraftKeeper::EndNormally() {
  if (ended_) return;
  ended_ = true;
  still_.stop();
  longest_.stop();
  slice_.stop();
  writer_.Abandon();
  if (adopted_) {
    store_.Discard(*adopted_);
    adopted_.reset();
  }
  writer_.Stop(kStopPatience);
  store_.RemoveOwn(kRemovePatience);
}

// The window never refuses to close, so its close event ends the run normally, unless the
// session that ends closes it.
bool TDraftKeeper::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && event->type() == QEvent::Close &&
      (!sessionEnding_ || event->spontaneous()))
    EndNormally();
  return QObject::eventFilter(watched, event);
}

void TDraftKeeper::Report(int errorNumber, const QString& message) {
  if (reported_.contains(errorNumber)) return;
  reported_.append(errorNumber);
  report_(message);
}

void TDraftKeeper::HandleTerminationSignals() {
  if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC) != 0) return;
  ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);  // a handler never waits
  {
    const std::lock_guard lock(signalMutex);
    signalKeeper = this;
  }
  std::thread(AwaitTerminationSignals).detach();
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(number, &action, nullptr);
}

// The termination signals' own thread. The window writes its latest state and ends the program;
// where it has not within kSignalPatience, the draft under way is given up and the program ends
// from here. Either way it ends by the signal, as it would have uncaught, and its draft stays.
void TDraftKeeper::AwaitTerminationSignals() {
  char number = 0;
  ssize_t n = 0;
  do n = ::read(signalPipe[0], &number, 1);
  while (n < 0 && errno == EINTR);
  if (n != 1) return;  // no signal can come
  {
    const std::lock_guard lock(signalMutex);
    if (!signalKeeper) EndAsSignalled(number);
    QMetaObject::invokeMethod(
        signalKeeper, [keeper = signalKeeper, number] { keeper->EndBySignal(number); },
        Qt::QueuedConnection);
  }
  std::this_thread::sleep_for(kSignalPatience);
  {
    const std::lock_guard lock(signalMutex);
    if (signalKeeper) signalKeeper->GiveUpDraft();
  }
  EndAsSignalled(number);
}

void TDraftKeeper::EndBySignal(int number) {
  WriteNow();
  EndAsSignalled(number);
}

void TDraftKeeper::GiveUpDraft() {
  writer_.Stop(kGiveUpPatience);
  store_.RemoveUnfinished(kGiveUpPatience);
}

TDraftKeeper::Answer TDraftKeeper::Ask(const TDraftContents& draft) {
  const QString written = draft.State.Written.toLocalTime().toString(u"yyyy年M月d日 H時mm分"_s);
  QMessageBox box(QMessageBox::Question, TApplication::Instance().Title,
                  u"前回の Sheetloom は正常に終了しませんでした。\n"
                  u"%1の下書き（本文 %2 行）を復元しますか？"_s.arg(written)
                      .arg(draft.Lines),
                  QMessageBox::Yes | QMessageBox::No, &window_);
  box.setInformativeText(u"「いいえ」を選ぶと、この下書きは削除されます。"_s);
  box.setObjectName(u"DraftQuestion"_s);
  // Without the letters of Qt's own captions: a key typed at the window's start, before the
  // question is seen, must not answer it. Enter takes 「はい」, which loses nothing.
  box.button(QMessageBox::Yes)->setText(u"はい"_s);
  box.button(QMessageBox::No)->setText(u"いいえ"_s);
  box.setDefaultButton(QMessageBox::Yes);
  // Escape and the close box leave the draft for the next start: only 「いいえ」 removes it.
  QPushButton* later = box.addButton(QMessageBox::Cancel);
  later->hide();
  box.setEscapeButton(later);
  box.exec();
  if (box.clickedButton() == box.button(QMessageBox::Yes)) return Answer::Restore;
  if (box.clickedButton() == box.button(QMessageBox::No)) return Answer::Discard;
  return Answer::Later;
}

void TDraftKeeper::OfferRestore() {
  QList<TDraftStore::Abandoned> drafts = store_.TakeAbandoned();
  for (qsizetype i = 0; i < drafts.size(); ++i) {
    TDraftStore::Abandoned& draft = drafts[i];
    QString error;
    bool ending = false;
    std::optional<TDraftContents> contents = ReadAnswering(draft, &error, &ending);
    if (ending) break;
    if (!contents) {
      const QString aside = store_.SetAside(draft);
      report_(u"the draft %1 cannot be read (%2); it is kept as %3"_s.arg(draft.DraftPath, error,
                                                                          aside));
      continue;
    }
    // A draft of the window as it starts holds nothing to take up again.
    const TDraftState now = window_.DraftState();
    TDraftState state = contents->State;
    state.Written = now.Written;
    const bool nothing =
        contents->Text.isEmpty() && window_.Memo1Document().isEmpty() && state == now;
    const Answer answer = nothing ? Answer::Discard : ended_ ? Answer::Later : Ask(*contents);
    if (answer == Answer::Discard) {
      store_.Discard(draft);
      continue;
    }
    if (answer == Answer::Restore) {
      window_.RestoreDraft(contents->State, contents->Text);
      contents.reset();
      // The old draft goes once this run's own holds what it held.
      adopted_ = std::exchange(draft, {});
      dirty_ = true;
      StartWrite();
    }
    break;
  }
  for (TDraftStore::Abandoned& other : drafts) TDraftStore::Release(other);
}

// A draft of a big text takes a while to read (half a second for 100 MB). Meanwhile the
// window paints and answers, but takes no key or click, so nothing else starts; where the
// program begins to end (its window closed, the session ending), every event loop quits, and
// the draft stays for the next run.
std::optional<TDraftContents> TDraftKeeper::ReadAnswering(const TDraftStore::Abandoned& draft,
                                                          QString* error, bool* ending) const {
  QEventLoop loop;
  bool read = false;
  std::optional<TDraftContents> contents;
  std::thread reader([&] {
    contents = store_.Read(draft, error);
    QMetaObject::invokeMethod(
        &loop,
        [&] {
          read = true;
          loop.quit();
        },
        Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  reader.join();
  *ending = !read;
  if (*ending) contents.reset();
  return contents;
}
