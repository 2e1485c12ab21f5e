#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// What a draft keeps of the window besides the editor's text: every box, the editor's font
// (its colour either fixed or standing for a palette role) and background colour, and the caret.
struct TDraftState {
  QDateTime Written;  // when the draft was written; set by the writer
  QString Edit1, Edit2, Edit3, Edit4, ComboBox1;
  QString FontName;
  qint32 FontHeight = 16;  // pixels
  qint32 FontPoints = 0;   // above 0: the size in points, which the height only approximates
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
  qint32 Script = 0;
  bool FontColorIsRole = false;
  qint32 FontColorRole = 0;
  quint32 FontColor = 0;  // ARGB
  quint32 BackgroundColor = 0xffffffff;
  qint64 CaretPosition = 0, CaretAnchor = 0;

  friend bool operator==(const TDraftState&, const TDraftState&) = default;
};

// A draft read back whole and found intact.
struct TDraftContents {
  TDraftState State;
  QString Text;      // the editor's blocks, separated by U+000A
  qint64 Lines = 0;  // the editor's hard lines, as the page counts them
};

// Reads a draft file. Anything cut short, damaged or of another format version gives the
// reason in `error` and no contents: a draft is never taken in part.
std::optional<TDraftContents> ReadDraft(const QString& path, QString* error = nullptr);

// The folder that holds the drafts: $XDG_STATE_HOME/sheetloom, else ~/.local/state/sheetloom.
QString DraftFolder();

// Writes one instance's draft off the calling thread: the text is handed over in pieces, and a
// thread of its own writes them beside the draft, syncs, renames it into place and syncs the
// folder. A draft that is being written is never seen in part: until the rename the old one
// stands. Pieces are copied; how many bytes wait for the thread is Backlog().
class TDraftWriter : public QObject {
 public:
  // `finished` is called on this object's thread once a draft is in place (with 0) or failed
  // (with the errno of the first failure).
  explicit TDraftWriter(std::function<void(int errorNumber)> finished, QObject* parent = nullptr);
  ~TDraftWriter() override;  // abandons an unfinished draft

  // Starts a new draft at `path` (its replacement is written at `path` + ".new").
  void Begin(const QString& path, const TDraftState& state);
  void Append(QStringView text);
  // Ends the draft; `finished` follows once it is in place or failed.
  void Finish(qint64 lines);
  // Drops the draft being written; the one in place stays.
  void Abandon();
  // Blocks until the thread has done all it was given, or until at most `backlog` bytes wait.
  void Wait();
  void WaitBelow(qint64 backlog);
  qint64 Backlog() const;

 private:
  struct Job {
    std::function<void()> run;
    qint64 bytes = 0;  // of text, counted in the backlog until written
  };
  void Post(std::function<void()> run, qint64 bytes = 0);
  void Hand(QByteArray piece);
  void Run();

  // Used on the writer's thread only.
  struct Output;
  std::unique_ptr<Output> output_;
  std::function<void(int)> finished_;

  QByteArray piece_;  // text gathered before it is handed over
  mutable std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<Job> jobs_;
  qint64 backlog_ = 0;
  bool busy_ = false, stop_ = false;
  std::thread thread_;
};

// The drafts folder as one instance uses it: its own draft, kept under a lock that is held for
// the whole run (a companion lock file, since the draft itself is replaced by rename), and the
// drafts of runs that ended without a normal close, whose locks nobody holds.
class TDraftStore {
 public:
  TDraftStore() = default;
  ~TDraftStore();  // lets the lock go; leaves every file where it is
  TDraftStore(const TDraftStore&) = delete;
  TDraftStore& operator=(const TDraftStore&) = delete;

  // Creates the folder (0700) and this instance's lock. Returns the errno of a failure, or 0.
  int Open(const QString& folder);
  bool IsOpen() const { return lockFd_ >= 0; }
  QString DraftPath() const { return draftPath_; }

  // A draft left by a run that has ended; its lock is held while it is looked at.
  struct Abandoned {
    QString Id, DraftPath, LockPath;
    QDateTime Modified;
    int LockFd = -1;
  };
  // Every draft whose run has ended, newest first, each now locked by this instance. Lock files
  // of runs that ended before they wrote anything are removed.
  QList<Abandoned> TakeAbandoned();
  // Removes an abandoned draft and its lock.
  static void Discard(Abandoned& draft);
  // Keeps a draft that cannot be read under another name, for the user; returns that name.
  static QString SetAside(Abandoned& draft);
  // Lets an abandoned draft go as it is, for a later run to find.
  static void Release(Abandoned& draft);

  // Removes this instance's draft and lock: the run ended normally.
  void RemoveOwn();

 private:
  QString folder_, id_, draftPath_, lockPath_;
  int lockFd_ = -1;
};
