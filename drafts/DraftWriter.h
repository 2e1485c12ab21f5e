#pragma once

#include <stdio.h>
#include <unistd.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringView>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "DraftFormat.h"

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
