#pragma once

#include <QByteArray>

struct stat;

// The safe replacement of an existing page: a file beside it, locked while it is written, that
// takes the page's owner, group, mode and extended attributes and then its name by rename. What
// the page writer needs of it; the writer decides when a page is replaced and when it is written
// in place.
namespace PageReplacement {

// The folder of a path ("/" for a name at the root).
QByteArray FolderOf(const QByteArray& path);
// Sends the folder to the disk, so that a new name in it survives a crash; a folder that cannot
// be synced is no failure, the page being in place by then.
void SyncFolder(const QByteArray& folder);
// Whether a file is mounted over the page's name, which no rename can replace.
bool MountedOver(int page, const QByteArray& folder, const struct stat& info);
// Makes the replacement beside `target`, locked, unnamed where the file system allows (`named`
// is then empty) and else under a name of its own; a leftover of a killed write goes first.
// Returns -1 with errno set where no file could be made.
int MakeTemp(const QByteArray& target, QByteArray& named);
// Gives a finished unnamed replacement a name beside the page, for rename to move onto it.
bool NameTemp(int fd, const QByteArray& target, QByteArray& named);
// The replacement takes the page's owner, group, mode and extended attributes; false where any
// of that cannot be had.
bool KeepWhatThePageHas(int page, int temp, const struct stat& info);

}  // namespace PageReplacement
