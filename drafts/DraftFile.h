#pragma once

#include <stdio.h>
#include <unistd.h>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>
#include <chrono>
#include <functional>
#include <memory>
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

// Reads a draft file of the drafts folder (a descriptor of it), as the folder's files are opened:
// nothing is followed or waited for, and only a regular file of this user's with one name is
// read. Anything else, or anything cut short, damaged or of another format version, gives the
// reason in `error` and no contents: a draft is never taken in part.
std::optional<TDraftContents> ReadDraft(int folder, const QString& name, QString* error = nullptr);
// The same by path, its folder opened for it.
std::optional<TDraftContents> ReadDraft(const QString& path, QString* error = nullptr);

// The folder that holds the drafts: $XDG_STATE_HOME/sheetloom, else ~/.local/state/sheetloom.
QString DraftFolder();

// The steps that make a draft last, by which the draft's writer reaches the disk: replaceable, so
// that tests can see their order or hold one.
struct TDraftWriteSteps {
  // The draft's, and then its folder's.
  std::function<int(int fd)> sync = &::fsync;
  // Within the folder.
  std::function<int(int folder, const char* from, const char* to)> rename =
      [](int folder, const char* from, const char* to) {
        return ::renameat(folder, from, folder, to);
      };
};

// Writes one instance's draft off the calling thread: the text is handed over in pieces, and a
// thread of its own writes them into a new file beside the draft, syncs, renames it into place
// and syncs the folder. A draft that is being written is never seen in part: until the rename the
// old one stands. Pieces are copied; how many bytes wait for the thread is Backlog().
class TDraftWriter : public QObject {
 public:
  // `finished` is called on this object's thread once a draft is in place (with 0) or failed
  // (with the errno of the first failure).
  explicit TDraftWriter(std::function<void(int errorNumber)> finished, TDraftWriteSteps steps = {},
                        QObject* parent = nullptr);
  // Abandons an unfinished draft. A thread held up by the disk is waited for a moment at most,
  // and then left to end by itself.
  ~TDraftWriter() override;

  // Starts a new draft named `name` in the folder `folder`, a descriptor (the writer keeps a copy
  // of its own); its replacement is written as `name` + ".new" beside it, a file made anew:
  // whatever had that name is put out of the way unopened.
  void Begin(int folder, const QString& name, const TDraftState& state);
  void Append(QStringView text);
  // Ends the draft; `finished` follows once it is in place or failed.
  void Finish(qint64 lines);
  // Drops the draft being written; the one in place stays.
  void Abandon();
  // Blocks until the thread has done all it was given, or until at most `backlog` bytes wait.
  void Wait();
  void WaitBelow(qint64 backlog);
  qint64 Backlog() const;
  // From now on no file is made or renamed: a draft under way fails (with ECANCELED) instead of
  // taking its place. Safe from any thread. False where the thread has been making or renaming a
  // file for longer than `patience`.
  bool Stop(std::chrono::milliseconds patience);

 private:
  struct Output;
  struct Shared;
  void Post(std::function<void(Shared&)> run, qint64 bytes = 0);
  void Hand(QByteArray piece);
  static void Run(Shared& shared);

  std::function<void(int)> finished_;
  QByteArray piece_;  // text gathered before it is handed over
  // What the thread uses: it holds it too, so that a thread left to end by itself finds it.
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

// The drafts folder as one instance uses it: its own draft, kept under a lock that is held for
// the whole run (a companion lock file, since the draft itself is replaced by rename), and the
// drafts of runs that ended without a normal close, whose locks nobody holds. Every file is
// reached through the folder's descriptor, so a folder put in its place later is never used.
class TDraftStore {
 public:
  TDraftStore() = default;
  ~TDraftStore();  // lets the lock go; leaves every file where it is
  TDraftStore(const TDraftStore&) = delete;
  TDraftStore& operator=(const TDraftStore&) = delete;

  // Opens the folder, made (with every missing parent) 0700 where it is missing, and makes this
  // instance's lock. Whoever owns the folder, may write to it or owns a link to it could read or
  // replace the drafts, so it is used only if it is this user's, nobody else may write to it, and
  // a symbolic link to it is this user's too. Returns why it cannot be used, or nothing.
  QString Open(const QString& folder);
  bool IsOpen() const { return lockFd_ >= 0; }
  QString DraftPath() const { return folder_ + u'/' + DraftName(); }
  // The folder's descriptor (open as long as this store) and the draft's name in it.
  int Folder() const { return folderFd_; }
  QString DraftName() const;

  // A draft left by a run that has ended; its lock is held while it is looked at.
  struct Abandoned {
    QString Id, DraftPath;
    QDateTime Modified;
    int LockFd = -1;
  };
  // Every draft whose run has ended, newest first, each now locked by this instance. Lock files
  // of runs that ended before they wrote anything are removed; a lock that is not a regular file
  // of this user's with one name is left alone, and its draft with it.
  QList<Abandoned> TakeAbandoned();
  std::optional<TDraftContents> Read(const Abandoned& draft, QString* error) const;
  // Removes an abandoned draft and its lock.
  void Discard(Abandoned& draft) const;
  // Keeps a draft that cannot be read under another name, for the user; returns that name.
  QString SetAside(Abandoned& draft) const;
  // Lets an abandoned draft go as it is, for a later run to find.
  static void Release(Abandoned& draft);

  // Removes this instance's draft and lock: the run ended normally. A slow or stuck disk may
  // hold each step for long: the caller waits `patience` at most, and the rest goes on by
  // itself (a lock left behind is cleared by a later run).
  void RemoveOwn(std::chrono::milliseconds patience);
  // Removes this instance's draft being written, if any, waiting `patience` at most as above.
  // Safe from any thread.
  void RemoveUnfinished(std::chrono::milliseconds patience) const;

 private:
  QString folder_, id_;
  int folderFd_ = -1;
  int lockFd_ = -1;
};
