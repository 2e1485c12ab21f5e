#include "DraftStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTimeZone>
#include <cerrno>

#include "DraftReader.h"
#include "OwnFiles.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The names of a run's files.
QString DraftFileName(const QString& id) { return u"draft-"_s + id + u".sld"_s; }
QString LockFileName(const QString& id) { return u"draft-"_s + id + u".lock"_s; }

}  // namespace

QString DraftFolder() {
  QString base = qEnvironmentVariable("XDG_STATE_HOME");
  // A relative folder would move with the folder the program was started in: it is not used.
  if (!base.startsWith(u'/')) base = qEnvironmentVariable("HOME") + u"/.local/state"_s;
  return base + u"/sheetloom"_s;
}

TDraftStore::~TDraftStore() {
  if (lockFd_ >= 0) ::close(lockFd_);
  if (folderFd_ >= 0) ::close(folderFd_);
}

QString TDraftStore::DraftName() const { return DraftFileName(id_); }

QString TDraftStore::Open(const QString& folder) {
  folder_ = folder;
  QString refusal;
  folderFd_ = OpenFolder(Encoded(folder), &refusal);
  if (folderFd_ < 0) return refusal;
  id_ = u"%1-%2"_s.arg(::getpid())
            .arg(uint(QRandomGenerator::system()->generate()), 8, 16, QChar(u'0'));
  // The lock file takes its name only once it is locked, so that another instance never finds
  // it unlocked and takes it for a run that has ended.
  const QByteArray unnamed = Encoded(u".new-"_s + id_ + u".lock"_s);
  const int fd = CreateOwnFile(folderFd_, unnamed);
  if (fd < 0) return qt_error_string(errno);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      ::renameat(folderFd_, unnamed.constData(), folderFd_,
                 Encoded(LockFileName(id_)).constData()) != 0) {
    const int failed = errno;
    ::unlinkat(folderFd_, unnamed.constData(), 0);
    ::close(fd);
    return qt_error_string(failed);
  }
  lockFd_ = fd;
  return {};
}

QList<TDraftStore::Abandoned> TDraftStore::TakeAbandoned() {
  QList<Abandoned> found;
  if (!IsOpen()) return found;
  const int listed = ::openat(folderFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listed < 0 ? nullptr : ::fdopendir(listed);
  if (!dir) {
    if (listed >= 0) ::close(listed);
    return found;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const QString name = QFile::decodeName(entry->d_name);
    if (!name.startsWith(u"draft-"_s) || !name.endsWith(u".lock"_s)) continue;
    const QString id = name.sliced(6, name.size() - 11);
    if (id == id_) continue;
    Abandoned draft;
    draft.Id = id;
    draft.DraftPath = folder_ + u'/' + DraftFileName(id);
    const QByteArray lockName = Encoded(name);
    const int fd = OpenOwnFile(folderFd_, lockName, O_RDWR);
    if (fd < 0) continue;
    // A lock that is held belongs to a run that goes on; one whose name went meanwhile was
    // removed by a run that ended normally.
    struct stat held {
    }, named{};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 ||
        ::fstatat(folderFd_, lockName.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
      ::close(fd);
      continue;
    }
    draft.LockFd = fd;
    struct stat status {};
    if (::fstatat(folderFd_, Encoded(DraftFileName(id)).constData(), &status,
                  AT_SYMLINK_NOFOLLOW) != 0) {
      Discard(draft);  // it ended before it had anything to keep
      continue;
    }
    draft.Modified = QDateTime::fromSecsSinceEpoch(status.st_mtim.tv_sec, QTimeZone::utc())
                         .addMSecs(status.st_mtim.tv_nsec / 1000000);
    found.append(draft);
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end(),
            [](const Abandoned& a, const Abandoned& b) { return a.Modified > b.Modified; });
  return found;
}

std::optional<TDraftContents> TDraftStore::Read(const Abandoned& draft, QString* error) const {
  return ReadDraft(folderFd_, DraftFileName(draft.Id), error);
}

void TDraftStore::Discard(Abandoned& draft) const {
  Unlink(folderFd_, DraftFileName(draft.Id));
  Unlink(folderFd_, DraftFileName(draft.Id) + u".new"_s);
  Unlink(folderFd_, LockFileName(draft.Id));
  Release(draft);
}

QString TDraftStore::SetAside(Abandoned& draft) const {
  const QString name = DraftFileName(draft.Id);
  ::renameat(folderFd_, Encoded(name).constData(), folderFd_,
             Encoded(name + u".damaged"_s).constData());
  Unlink(folderFd_, name + u".new"_s);
  Unlink(folderFd_, LockFileName(draft.Id));
  Release(draft);
  return draft.DraftPath + u".damaged"_s;
}

void TDraftStore::Release(Abandoned& draft) {
  if (draft.LockFd >= 0) ::close(draft.LockFd);
  draft.LockFd = -1;
}

void TDraftStore::RemoveOwn(std::chrono::milliseconds patience) {
  if (!IsOpen()) return;
  // The draft goes first, its lock last: a lock left without its draft is cleared by the next
  // run, with anything beside it.
  const QByteArray draft = Encoded(DraftName()), lock = Encoded(LockFileName(id_));
  const int lockFd = std::exchange(lockFd_, -1);
  RunWithPatience(folderFd_, patience, [draft, lock, lockFd](int folder) {
    ::unlinkat(folder, draft.constData(), 0);
    ::unlinkat(folder, (draft + ".new").constData(), 0);
    ::unlinkat(folder, lock.constData(), 0);
    ::fsync(folder);
    ::close(lockFd);
  });
}

void TDraftStore::RemoveUnfinished(std::chrono::milliseconds patience) const {
  if (folderFd_ < 0) return;
  RunWithPatience(folderFd_, patience, [unfinished = Encoded(DraftName() + u".new"_s)](int folder) {
    ::unlinkat(folder, unfinished.constData(), 0);
  });
}
