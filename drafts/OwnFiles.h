#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>

// The drafts folder's files, reached through the folder's descriptor and taken only where they
// are this user's own.

// A path as the file system names it.
QByteArray Encoded(const QString& path);

// Opens the drafts folder, made where it is missing, if it is fit to hold the drafts (see
// TDraftStore::Open); else gives the reason.
int OpenFolder(const QByteArray& path, QString* refusal);

// A file of the drafts folder, opened relative to it. Nothing there is followed or waited for (a
// link, a FIFO), and only a regular file of this user's with no other name is taken: the folder
// is the user's own, so anything else was put there by someone else, and is neither read nor
// written. A file refused is -1 with errno EPERM and the reason in `refusal`.
int OpenOwnFile(int folder, const QByteArray& name, int flags, QString* refusal = nullptr);

// Makes a new file of the drafts folder. A name already taken holds nothing of this run's (its
// names are its own): whatever is there is put out of the way, never opened.
int CreateOwnFile(int folder, const QByteArray& name);

void Unlink(int folder, const QString& name);

// Runs steps on the drafts folder on a thread of their own, waiting `patience` at most for them:
// a slow or stuck disk may hold each for long, and the run must end all the same. They are given
// a copy of the folder's descriptor; where none or no thread can be had, they run here.
void RunWithPatience(int folder, std::chrono::milliseconds patience,
                     std::function<void(int folder)> steps);
