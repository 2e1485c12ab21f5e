/*
 * Writes drafts on a thread of their own, reads them back checked, and tells drafts of live runs
 * from those left behind. TDraftWriter turns Begin, Append and Finish into queued jobs, which its
 * thread runs in order against one Output: a temporary file is filled, synced and renamed over the
 * old draft. ReadDraft accepts a file only if magic, version, hash and lengths agree. TDraftStore
 * marks a live run by a locked file beside its draft, so a lock that can be taken means its run
 * has ended. Open must succeed before TakeAbandoned or RemoveOwn does anything.
 */
#include "DraftFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>
#include <algorithm>
#include <cerrno>

using namespace Qt::Literals::StringLiterals;

// The file: a magic line, the format version and the length of the state record, the state
// record, the editor's text as UTF-16 (little-endian, every unit as it is, so that nothing the
// editor can hold is changed on the way), then the text's length in units, its line count and a
// hash of everything before the hash. A file cut anywhere, or changed in any byte, fails the hash.
namespace {

constexpr char kMagic[] = "SHEETLOOM DRAFT\n";
// Without the literal's closing zero: 16 bytes, which makes the prefix 24 bytes and the trailer
// 48.
constexpr qsizetype kMagicSize = sizeof kMagic - 1;
constexpr quint32 kVersion = 1;
constexpr qsizetype kPrefixSize = kMagicSize + 4 + 4;
constexpr QCryptographicHash::Algorithm kHash = QCryptographicHash::Blake2b_256;
constexpr qsizetype kHashSize = 32;
constexpr qsizetype kTrailerSize = 8 + 8 + kHashSize;
// The text goes to the writer's thread in pieces of this size, small enough to be reused by the
// allocator rather than mapped afresh.
constexpr qsizetype kPieceSize = 64 * 1024;

// The order and types here are the file format: operator>> must read the same fields in the same
// order, and a change to them makes records that readers of the same kVersion cannot read.
QDataStream& operator<<(QDataStream& out, const TDraftState& s) {
  return out << s.Written.toMSecsSinceEpoch() << s.Edit1 << s.Edit2 << s.Edit3 << s.Edit4
             << s.ComboBox1 << s.FontName << s.FontHeight << s.FontPoints << s.Bold << s.Italic
             << s.Underline << s.StrikeOut << s.Script << s.FontColorIsRole << s.FontColorRole
             << s.FontColor << s.BackgroundColor << s.CaretPosition << s.CaretAnchor;
}

QDataStream& operator>>(QDataStream& in, TDraftState& s) {
  qint64 written = 0;
  in >> written >> s.Edit1 >> s.Edit2 >> s.Edit3 >> s.Edit4 >> s.ComboBox1 >> s.FontName >>
      s.FontHeight >> s.FontPoints >> s.Bold >> s.Italic >> s.Underline >> s.StrikeOut >>
      s.Script >> s.FontColorIsRole >> s.FontColorRole >> s.FontColor >> s.BackgroundColor >>
      s.CaretPosition >> s.CaretAnchor;
  s.Written = QDateTime::fromMSecsSinceEpoch(written, Qt::UTC);
  return in;
}

// Fixes the encoding for both directions, so that a draft reads the same under a later Qt, whose
// default stream version may differ.
void SetUp(QDataStream& stream) {
  stream.setVersion(QDataStream::Qt_6_4);
  stream.setByteOrder(QDataStream::LittleEndian);
}

template <class Number>
void AppendLittleEndian(QByteArray& bytes, Number value) {
  char raw[sizeof(Number)];
  qToLittleEndian(value, raw);
  bytes.append(raw, sizeof raw);
}

bool Fail(QString* error, const QString& reason) {
  if (error) *error = reason;
  return false;
}

QByteArray Encoded(const QString& path) { return QFile::encodeName(path); }

// Creates every missing folder of the path with mode 0700, as the state folder's are made.
int MakeFolders(const QByteArray& path) {
  // The search starts at 1 to skip the root's slash: /a/b makes /a, then /a/b. A folder that
  // exists gives EEXIST and is passed over.
  for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
    const QByteArray prefix = slash < 0 ? path : path.left(slash);
    if (!prefix.isEmpty() && ::mkdir(prefix.constData(), 0700) != 0 && errno != EEXIST)
      return errno;
    if (slash < 0) break;
  }
  struct stat status {};
  // EEXIST is also what mkdir gives for a plain file, so the end of the path is looked at once
  // more.
  if (::stat(path.constData(), &status) != 0) return errno;
  return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

// Takes the path of a file and syncs the folder it is in, since a rename or removal is a change to
// the folder and not to the file.
void SyncFolder(const QByteArray& file) {
  const qsizetype slash = file.lastIndexOf('/');
  const int fd =
      ::open(slash > 0 ? file.left(slash).constData() : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void Unlink(const QString& path) { ::unlink(Encoded(path).constData()); }

}  // namespace

QString DraftFolder() {
  QString base = qEnvironmentVariable("XDG_STATE_HOME");
  // A relative folder would move with the folder the program was started in: it is not used.
  if (!base.startsWith(u'/')) base = qEnvironmentVariable("HOME") + u"/.local/state"_s;
  return base + u"/sheetloom"_s;
}

// The checks go from cheap to costly, and each makes the next one possible: the size before any
// fixed offset is read, the version before the hash so that another format is reported as such,
// and the hash before the lengths are used.
std::optional<TDraftContents> ReadDraft(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    Fail(error, file.errorString());
    return std::nullopt;
  }
  const qint64 size = file.size();
  // An empty record and no text still take 24 + 48 = 72 bytes.
  if (size < kPrefixSize + kTrailerSize) {
    Fail(error, u"the file is cut short"_s);
    return std::nullopt;
  }
  const uchar* data = file.map(0, size);
  if (!data) {
    Fail(error, file.errorString());
    return std::nullopt;
  }
  const auto bytes = [&](qint64 offset, qint64 length) {
    return QByteArrayView(reinterpret_cast<const char*>(data) + offset, length);
  };
  if (bytes(0, kMagicSize) != QByteArrayView(kMagic, kMagicSize)) {
    Fail(error, u"it is not a draft"_s);
    return std::nullopt;
  }
  const quint32 version = qFromLittleEndian<quint32>(data + kMagicSize);
  if (version != kVersion) {
    Fail(error, u"it is of another format version (%1)"_s.arg(version));
    return std::nullopt;
  }
  const qint64 hashed = size - kHashSize;
  if (QCryptographicHash::hash(bytes(0, hashed), kHash) != bytes(hashed, kHashSize)) {
    Fail(error, u"it is cut short or damaged"_s);
    return std::nullopt;
  }
  const quint32 stateSize = qFromLittleEndian<quint32>(data + kMagicSize + 4);
  // Widened to signed 64 bits, so that a record length beyond the file gives a negative number and
  // not a huge one. A 100-byte file with a 20-byte record leaves 100 - 24 - 48 - 20 = 8 bytes, or
  // 4 units.
  const qint64 textBytes = size - kPrefixSize - kTrailerSize - qint64(stateSize);
  const auto units = qFromLittleEndian<quint64>(data + size - kTrailerSize);
  const auto lines = qFromLittleEndian<qint64>(data + size - kTrailerSize + 8);
  if (textBytes < 0 || textBytes % 2 != 0 || quint64(textBytes / 2) != units || lines < 0) {
    Fail(error, u"its parts do not fit together"_s);
    return std::nullopt;
  }
  TDraftContents contents;
  const QByteArray stateBytes = bytes(kPrefixSize, stateSize).toByteArray();
  QDataStream stream(stateBytes);
  SetUp(stream);
  stream >> contents.State;
  // The record must be used up exactly: bytes left over mean that its fields are not the ones read
  // here.
  if (stream.status() != QDataStream::Ok || !stream.atEnd()) {
    Fail(error, u"its state record cannot be read"_s);
    return std::nullopt;
  }
  // Copied out of the mapping, which ends with `file` when this function returns.
  contents.Text.resize(qsizetype(units));
  qFromLittleEndian<quint16>(data + kPrefixSize + stateSize, qsizetype(units),
                             contents.Text.data());
  contents.Lines = lines;
  return contents;
}

// The writer's side of one draft, used on its thread only.
struct TDraftWriter::Output {
  QByteArray path, temporary;
  int fd = -1;
  int error = 0;  // the first failure
  QCryptographicHash hash{kHash};
  qint64 textBytes = 0;

  // Does nothing without a file or after a failure, so the jobs still queued behind a failed one
  // need no checks of their own. Everything written goes into the hash, but only text counts
  // towards `textBytes`.
  void Write(QByteArrayView bytes, bool text) {
    if (fd < 0 || error) return;
    hash.addData(bytes);
    if (text) textBytes += bytes.size();
    for (qsizetype done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A write that takes nothing counts as a full disk; otherwise the loop could go round
        // forever.
        error = n < 0 ? errno : ENOSPC;
        return;
      }
      done += n;
    }
  }

  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

TDraftWriter::TDraftWriter(std::function<void(int)> finished, QObject* parent)
    : QObject(parent),
      output_(std::make_unique<Output>()),
      finished_(std::move(finished)),
      thread_([this] { Run(); }) {}

TDraftWriter::~TDraftWriter() {
  // The clean-up job this posts still runs: the thread leaves only when the queue is empty, even
  // after `stop_` is set.
  Abandon();
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void TDraftWriter::Run() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      busy_ = true;
    }
    // Run without the mutex, so that a slow disk does not hold up Post or Backlog.
    job.run();
    {
      const std::lock_guard lock(mutex_);
      busy_ = false;
      // Taken off only after the job is done, so bytes being written still count as waiting.
      backlog_ -= job.bytes;
    }
    idle_.notify_all();
  }
}

void TDraftWriter::Post(std::function<void()> run, qint64 bytes) {
  {
    const std::lock_guard lock(mutex_);
    jobs_.push_back({std::move(run), bytes});
    backlog_ += bytes;
  }
  wake_.notify_one();
}

void TDraftWriter::Hand(QByteArray piece) {
  if (piece.isEmpty()) return;
  // Read before the piece is moved into the job, which leaves it empty.
  const qint64 size = piece.size();
  Post([this, piece = std::move(piece)] { output_->Write(piece, true); }, size);
}

qint64 TDraftWriter::Backlog() const {
  const std::lock_guard lock(mutex_);
  // Adds the text gathered but not yet handed over. `piece_` belongs to the calling side and is
  // never touched by the jobs; the mutex is there for `backlog_`.
  return backlog_ + piece_.size();
}

void TDraftWriter::Begin(const QString& path, const TDraftState& state) {
  TDraftState stamped = state;
  // The time is that of the beginning of the draft, not of its end.
  stamped.Written = QDateTime::currentDateTimeUtc();
  QByteArray record;
  {
    QDataStream stream(&record, QIODevice::WriteOnly);
    SetUp(stream);
    stream << stamped;
  }
  QByteArray prefix(kMagic, kMagicSize);
  AppendLittleEndian(prefix, kVersion);
  AppendLittleEndian(prefix, quint32(record.size()));
  prefix += record;
  piece_.clear();
  piece_.reserve(kPieceSize);
  Post([this, target = Encoded(path), prefix] {
    Output& out = *output_;
    // A draft begun but never finished may have left its descriptor open.
    out.Close();
    out.path = target;
    // In the same folder as the draft, so that the rename stays within one file system and
    // replaces the old draft in one step.
    out.temporary = target + ".new";
    out.error = 0;
    out.textBytes = 0;
    out.hash.reset();
    // The text is the user's: readable by nobody else.
    out.fd = ::open(out.temporary.constData(),
                    O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out.fd < 0) {
      out.error = errno;
      return;
    }
    ::fchmod(out.fd, 0600);
    // Hashed, but not counted as text.
    out.Write(prefix, false);
  });
}

// Fills pieces of 65536 bytes, or 32768 units. With an empty piece, 40000 units hand over one full
// piece and leave 7232 units (14464 bytes) for the next call or Finish.
void TDraftWriter::Append(QStringView text) {
  qsizetype done = 0;
  while (done < text.size()) {
    // Never zero: a piece is handed over as soon as it is full, and its size is always even, so no
    // unit is split between pieces.
    const qsizetype room = (kPieceSize - piece_.size()) / 2;
    const qsizetype n = std::min(room, text.size() - done);
    const qsizetype at = piece_.size();
    piece_.resize(at + n * 2);
    qToLittleEndian<quint16>(text.utf16() + done, n, piece_.data() + at);
    done += n;
    if (piece_.size() >= kPieceSize) {
      Hand(std::move(piece_));
      // A moved-from array is given a known empty state before it is used again.
      piece_ = QByteArray();
      piece_.reserve(kPieceSize);
    }
  }
}

void TDraftWriter::Finish(qint64 lines) {
  Hand(std::move(piece_));
  piece_ = QByteArray();
  // Queued behind the last piece, so `textBytes` is complete by the time the trailer is made.
  Post([this, lines] {
    Output& out = *output_;
    QByteArray trailer;
    AppendLittleEndian(trailer, quint64(out.textBytes / 2));
    AppendLittleEndian(trailer, qint64(lines));
    out.Write(trailer, false);
    // The result is taken before Write adds these bytes to the hash too, so what is stored covers
    // everything up to and including the line count. Begin resets the hash for the next draft.
    out.Write(out.hash.result(), false);
    // Synced before the rename: otherwise a crash could leave the draft's name on a file whose
    // contents never reached the disk.
    if (!out.error && out.fd >= 0 && ::fsync(out.fd) != 0) out.error = errno;
    // Closed even after a failure, but a close that fails counts only if nothing failed earlier.
    if (out.fd >= 0 && ::close(out.fd) != 0 && !out.error) out.error = errno;
    out.fd = -1;
    if (!out.error && ::rename(out.temporary.constData(), out.path.constData()) != 0)
      out.error = errno;
    if (out.error)
      ::unlink(out.temporary.constData());
    else
      SyncFolder(out.path);
    const int result = out.error;
    // Queued to this object's own thread, so `finished_` never runs on the writer's. The result is
    // copied because the next Begin resets the output.
    QMetaObject::invokeMethod(
        this, [this, result] { finished_(result); }, Qt::QueuedConnection);
  });
}

void TDraftWriter::Abandon() {
  piece_.clear();
  {
    const std::lock_guard lock(mutex_);
    // Dropped jobs never reach the subtraction in Run, so their bytes are taken off here. A job
    // already running is no longer in the queue and takes off its own.
    for (const Job& job : jobs_) backlog_ -= job.bytes;
    jobs_.clear();
  }
  // The file is removed on the thread, after any job still running. If that job was Finish, the
  // descriptor is already -1 and the finished draft stays.
  Post([this] {
    Output& out = *output_;
    if (out.fd < 0) return;
    out.Close();
    ::unlink(out.temporary.constData());
  });
}

void TDraftWriter::Wait() {
  std::unique_lock lock(mutex_);
  // Both are needed: the queue is already empty while its last job still runs.
  idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void TDraftWriter::WaitBelow(qint64 backlog) {
  std::unique_lock lock(mutex_);
  // Counts only what was handed over; unlike Backlog, it leaves out the text still in `piece_`.
  idle_.wait(lock, [this, backlog] { return backlog_ <= backlog; });
}

TDraftStore::~TDraftStore() {
  if (lockFd_ >= 0) ::close(lockFd_);
}

// Returns 0, or the errno of the step that failed; `lockFd_` is set only on success.
int TDraftStore::Open(const QString& folder) {
  folder_ = folder;
  if (const int failed = MakeFolders(Encoded(folder))) return failed;
  // Process numbers are used again, so a random number is added: process 4711 with 0x2a gives
  // 4711-0000002a.
  id_ = u"%1-%2"_s.arg(::getpid())
            .arg(uint(QRandomGenerator::system()->generate()), 8, 16, QChar(u'0'));
  draftPath_ = folder + u"/draft-"_s + id_ + u".sld"_s;
  lockPath_ = folder + u"/draft-"_s + id_ + u".lock"_s;
  // The lock file takes its name only once it is locked, so that another instance never finds
  // it unlocked and takes it for a run that has ended.
  const QByteArray unnamed = Encoded(folder + u"/.new-"_s + id_ + u".lock"_s);
  const int fd = ::open(unnamed.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  // The lock is on the open file and not on its name, so it survives the rename.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      ::rename(unnamed.constData(), Encoded(lockPath_).constData()) != 0) {
    // Saved first, as the clean-up calls may change errno.
    const int failed = errno;
    ::unlink(unnamed.constData());
    ::close(fd);
    return failed;
  }
  lockFd_ = fd;
  return 0;
}

// Goes by the lock files: a draft without one is not found. The caller owns each lock returned and
// ends it with Discard, SetAside or Release.
QList<TDraftStore::Abandoned> TDraftStore::TakeAbandoned() {
  QList<Abandoned> found;
  if (!IsOpen()) return found;
  const QByteArray folder = Encoded(folder_);
  DIR* dir = ::opendir(folder.constData());
  if (!dir) return found;
  while (const dirent* entry = ::readdir(dir)) {
    const QString name = QFile::decodeName(entry->d_name);
    if (!name.startsWith(u"draft-"_s) || !name.endsWith(u".lock"_s)) continue;
    // Takes off the 6 characters before the id and the 5 after it: a name of 22 characters has an
    // id of 11.
    const QString id = name.sliced(6, name.size() - 11);
    if (id == id_) continue;
    Abandoned draft;
    draft.Id = id;
    draft.LockPath = folder_ + u'/' + name;
    draft.DraftPath = folder_ + u"/draft-"_s + id + u".sld"_s;
    const QByteArray lockPath = Encoded(draft.LockPath);
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // A lock that is held belongs to a run that goes on; one whose name went meanwhile was
    // removed by a run that ended normally.
    struct stat held {
    }, named{};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 ||
        ::stat(lockPath.constData(), &named) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev) {
      ::close(fd);
      continue;
    }
    draft.LockFd = fd;
    struct stat status {};
    if (::stat(Encoded(draft.DraftPath).constData(), &status) != 0) {
      Discard(draft);  // it ended before it had anything to keep
      continue;
    }
    // Nanoseconds are cut to milliseconds: 250000000 becomes 250.
    draft.Modified = QDateTime::fromSecsSinceEpoch(status.st_mtim.tv_sec, Qt::UTC)
                         .addMSecs(status.st_mtim.tv_nsec / 1000000);
    found.append(draft);
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end(),
            [](const Abandoned& a, const Abandoned& b) { return a.Modified > b.Modified; });
  return found;
}

// The lock is still held while the names go, and its own name goes last, so no other instance
// takes up a draft that is half removed.
void TDraftStore::Discard(Abandoned& draft) {
  Unlink(draft.DraftPath);
  Unlink(draft.DraftPath + u".new"_s);
  Unlink(draft.LockPath);
  Release(draft);
}

// With its lock file gone, the renamed draft is not found by TakeAbandoned again.
QString TDraftStore::SetAside(Abandoned& draft) {
  const QString aside = draft.DraftPath + u".damaged"_s;
  ::rename(Encoded(draft.DraftPath).constData(), Encoded(aside).constData());
  Unlink(draft.DraftPath + u".new"_s);
  Unlink(draft.LockPath);
  Release(draft);
  return aside;
}

// Closing the descriptor ends the lock; the -1 makes a second call harmless.
void TDraftStore::Release(Abandoned& draft) {
  if (draft.LockFd >= 0) ::close(draft.LockFd);
  draft.LockFd = -1;
}

void TDraftStore::RemoveOwn() {
  if (!IsOpen()) return;
  Unlink(draftPath_);
  Unlink(draftPath_ + u".new"_s);
  // Removed after the draft and while still locked, so a run that stops in between leaves a lock
  // for TakeAbandoned to find.
  Unlink(lockPath_);
  SyncFolder(Encoded(draftPath_));
  ::close(lockFd_);
  lockFd_ = -1;
}
