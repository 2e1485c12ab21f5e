#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

#include "DraftFormat.h"

// The folder that holds the drafts: $XDG_STATE_HOME/sheetloom, else ~/.local/state/sheetloom.
QString DraftFolder();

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
