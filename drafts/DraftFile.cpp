#include "DraftFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QRandomGenerator>
#include <QTimeZone>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <utility>

using namespace Qt::Literals::StringLiterals;

// The file: a magic line, the format version and the length of the state record, the state
// record, the editor's text as UTF-16 (little-endian, every unit as it is, so that nothing the
// editor can hold is changed on the way), then the text's length in units, its line count and a
// hash of everything before the hash. A file cut anywhere, or changed in any byte, fails the hash.
namespace {

constexpr char kMagic[] = "SHEETLOOM DRAFT\n";
constexpr qsizetype kMagicSize = sizeof kMagic - 1;
constexpr quint32 kVersion = 1;
constexpr qsizetype kPrefixSize = kMagicSize + 4 + 4;
constexpr QCryptographicHash::Algorithm kHash = QCryptographicHash::Blake2b_256;
constexpr qsizetype kHashSize = 32;
constexpr qsizetype kTrailerSize = 8 + 8 + kHashSize;
// The text goes to the writer's thread in pieces of this size, small enough to be reused by the
// allocator rather than mapped afresh.
constexpr qsizetype kPieceSize = 64 * 1024;
// How long a writer's end waits for a thread that the disk holds up.
constexpr std::chrono::milliseconds kThreadPatience{100};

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
  s.Written = QDateTime::fromMSecsSinceEpoch(written, QTimeZone::utc());
  return in;
}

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
  for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
    const QByteArray prefix = slash < 0 ? path : path.left(slash);
    if (!prefix.isEmpty() && ::mkdir(prefix.constData(), 0700) != 0 && errno != EEXIST)
      return errno;
    if (slash < 0) break;
  }
  return 0;
}

// Opens the drafts folder, made where it is missing, if it is fit to hold the drafts (see
// TDraftStore::Open); else gives the reason.
int OpenFolder(const QByteArray& path, QString* refusal) {
  if (const int failed = MakeFolders(path)) {
    *refusal = qt_error_string(failed);
    return -1;
  }
  int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int failed = errno;
    struct stat link {};
    if (::lstat(path.constData(), &link) != 0 || !S_ISLNK(link.st_mode)) {
      *refusal = qt_error_string(failed);
      return -1;
    }
    if (link.st_uid != ::geteuid()) {
      *refusal = u"it is a symbolic link of another user's"_s;
      return -1;
    }
    fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      *refusal = qt_error_string(errno);
      return -1;
    }
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0)
    *refusal = qt_error_string(errno);
  else if (status.st_uid != ::geteuid())
    *refusal = u"it belongs to another user"_s;
  else if (status.st_mode & (S_IWGRP | S_IWOTH))
    *refusal = u"others may write to it"_s;
  if (!refusal->isEmpty()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A file of the drafts folder, opened relative to it. Nothing there is followed or waited for (a
// link, a FIFO), and only a regular file of this user's with no other name is taken: the folder
// is the user's own, so anything else was put there by someone else, and is neither read nor
// written. A file refused is -1 with errno EPERM and the reason in `refusal`.
int OpenOwnFile(int folder, const QByteArray& name, int flags, QString* refusal = nullptr) {
  const int fd =
      ::openat(folder, name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (refusal) *refusal = qt_error_string(errno);
    return -1;
  }
  struct stat status {};
  QString reason;
  if (::fstat(fd, &status) != 0)
    reason = qt_error_string(errno);
  else if (!S_ISREG(status.st_mode))
    reason = u"it is not a regular file"_s;
  else if (status.st_uid != ::geteuid())
    reason = u"it belongs to another user"_s;
  else if (status.st_nlink != 1)
    reason = u"it has other names"_s;
  if (reason.isEmpty()) return fd;
  ::close(fd);
  if (refusal) *refusal = reason;
  errno = EPERM;
  return -1;
}

// Makes a new file of the drafts folder. A name already taken holds nothing of this run's (its
// names are its own): whatever is there is put out of the way, never opened.
int CreateOwnFile(int folder, const QByteArray& name) {
  const int flags = O_RDWR | O_CREAT | O_EXCL;
  int fd = OpenOwnFile(folder, name, flags);
  if (fd < 0 && errno == EEXIST && ::unlinkat(folder, name.constData(), 0) == 0)
    fd = OpenOwnFile(folder, name, flags);
  return fd;
}

void Unlink(int folder, const QString& name) { ::unlinkat(folder, Encoded(name).constData(), 0); }

// Runs steps on the drafts folder on a thread of their own, waiting `patience` at most for them:
// a slow or stuck disk may hold each for long, and the run must end all the same. They are given
// a copy of the folder's descriptor; where none or no thread can be had, they run here.
void RunWithPatience(int folder, std::chrono::milliseconds patience,
                     std::function<void(int folder)> steps) {
  const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    steps(folder);
    return;
  }
  struct Done {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
  };
  const auto done = std::make_shared<Done>();
  auto run = [copy, done, steps] {
    steps(copy);
    ::close(copy);
    const std::lock_guard lock(done->mutex);
    done->done = true;
    done->changed.notify_all();
  };
  try {
    std::thread(run).detach();
  } catch (const std::system_error&) {
    run();  // no thread to be had
  }
  std::unique_lock lock(done->mutex);
  done->changed.wait_for(lock, patience, [&done] { return done->done; });
}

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

std::optional<TDraftContents> ReadDraft(int folder, const QString& name, QString* error) {
  QString refusal;
  const int fd = OpenOwnFile(folder, Encoded(name), O_RDONLY, &refusal);
  if (fd < 0) {
    Fail(error, refusal);
    return std::nullopt;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    Fail(error, qt_error_string(errno));
    ::close(fd);
    return std::nullopt;
  }
  const qint64 size = status.st_size;
  if (size < kPrefixSize + kTrailerSize) {
    Fail(error, u"the file is cut short"_s);
    ::close(fd);
    return std::nullopt;
  }
  void* mapped = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, fd, 0);
  const int mapFailure = errno;
  ::close(fd);
  if (mapped == MAP_FAILED) {
    Fail(error, qt_error_string(mapFailure));
    return std::nullopt;
  }
  const struct Unmap {
    void* at;
    size_t size;
    ~Unmap() { ::munmap(at, size); }
  } unmap{mapped, size_t(size)};
  const auto* data = static_cast<const uchar*>(mapped);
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
  if (stream.status() != QDataStream::Ok || !stream.atEnd()) {
    Fail(error, u"its state record cannot be read"_s);
    return std::nullopt;
  }
  contents.Text.resize(qsizetype(units));
  qFromLittleEndian<quint16>(data + kPrefixSize + stateSize, qsizetype(units),
                             contents.Text.data());
  contents.Lines = lines;
  return contents;
}

std::optional<TDraftContents> ReadDraft(const QString& path, QString* error) {
  const qsizetype slash = path.lastIndexOf(u'/');
  const QByteArray folderPath = slash < 0 ? "." : slash == 0 ? "/" : Encoded(path.left(slash));
  const int folder = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    Fail(error, qt_error_string(errno));
    return std::nullopt;
  }
  std::optional<TDraftContents> contents = ReadDraft(folder, path.sliced(slash + 1), error);
  ::close(folder);
  return contents;
}

// The writer's side of one draft, used on its thread only.
struct TDraftWriter::Output {
  // The drafts folder: a copy of the descriptor, closed with the last job that needs it.
  std::shared_ptr<const int> folder;
  QByteArray name, temporary;
  int fd = -1;
  int error = 0;  // the first failure
  QCryptographicHash hash{kHash};
  qint64 textBytes = 0;

  void Write(QByteArrayView bytes, bool text) {
    if (fd < 0 || error) return;
    hash.addData(bytes);
    if (text) textBytes += bytes.size();
    for (qsizetype done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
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

  void RemoveTemporary() const {
    if (folder) ::unlinkat(*folder, temporary.constData(), 0);
  }
};

// What the writer and its thread share.
struct TDraftWriter::Shared {
  struct Job {
    std::function<void(Shared&)> run;
    qint64 bytes = 0;  // of text, counted in the backlog until written
  };

  TDraftWriteSteps steps;
  Output output;  // the thread's own

  std::mutex mutex;
  std::condition_variable wake, idle;
  std::deque<Job> jobs;
  qint64 backlog = 0;
  bool busy = false, stop = false, ended = false;
  TDraftWriter* owner = nullptr;  // told of each draft finished; null once it is gone

  // Held while a file is made or renamed, so that once Stop has it nothing more is.
  std::timed_mutex disk;
  bool stopped = false;  // under `disk`
};

TDraftWriter::TDraftWriter(std::function<void(int)> finished, TDraftWriteSteps steps,
                           QObject* parent)
    : QObject(parent), finished_(std::move(finished)), shared_(std::make_shared<Shared>()) {
  shared_->steps = std::move(steps);
  shared_->owner = this;
  thread_ = std::thread([shared = shared_] { Run(*shared); });
}

TDraftWriter::~TDraftWriter() {
  Abandon();
  std::unique_lock lock(shared_->mutex);
  shared_->owner = nullptr;
  shared_->stop = true;
  shared_->wake.notify_one();
  const bool ended =
      shared_->idle.wait_for(lock, kThreadPatience, [this] { return shared_->ended; });
  lock.unlock();
  if (ended)
    thread_.join();
  else
    thread_.detach();  // it holds what it uses, and makes and renames nothing once stopped
}

void TDraftWriter::Run(Shared& s) {
  for (;;) {
    Shared::Job job;
    {
      std::unique_lock lock(s.mutex);
      s.wake.wait(lock, [&s] { return s.stop || !s.jobs.empty(); });
      if (s.jobs.empty()) break;
      job = std::move(s.jobs.front());
      s.jobs.pop_front();
      s.busy = true;
    }
    job.run(s);
    {
      const std::lock_guard lock(s.mutex);
      s.busy = false;
      s.backlog -= job.bytes;
    }
    s.idle.notify_all();
  }
  {
    const std::lock_guard lock(s.mutex);
    s.ended = true;
  }
  s.idle.notify_all();
}

void TDraftWriter::Post(std::function<void(Shared&)> run, qint64 bytes) {
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->jobs.push_back({std::move(run), bytes});
    shared_->backlog += bytes;
  }
  shared_->wake.notify_one();
}

void TDraftWriter::Hand(QByteArray piece) {
  if (piece.isEmpty()) return;
  const qint64 size = piece.size();
  Post([piece = std::move(piece)](Shared& s) { s.output.Write(piece, true); }, size);
}

qint64 TDraftWriter::Backlog() const {
  const std::lock_guard lock(shared_->mutex);
  return shared_->backlog + piece_.size();
}

void TDraftWriter::Begin(int folder, const QString& name, const TDraftState& state) {
  TDraftState stamped = state;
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
  const std::shared_ptr<const int> copy(new int(::fcntl(folder, F_DUPFD_CLOEXEC, 0)),
                                        [](const int* fd) {
                                          if (*fd >= 0) ::close(*fd);
                                          delete fd;
                                        });
  Post([copy, target = Encoded(name), prefix](Shared& s) {
    Output& out = s.output;
    out.Close();
    out.folder = copy;
    out.name = target;
    out.temporary = target + ".new";
    out.error = 0;
    out.textBytes = 0;
    out.hash.reset();
    if (*copy < 0) {
      out.error = EBADF;
      return;
    }
    {
      const std::lock_guard disk(s.disk);
      if (s.stopped) {
        out.error = ECANCELED;
        return;
      }
      out.fd = CreateOwnFile(*copy, out.temporary);
      if (out.fd < 0) out.error = errno;
    }
    if (out.fd < 0) return;
    // The text is the user's: readable by nobody else, whatever the umask left.
    if (::fchmod(out.fd, 0600) != 0) {
      out.error = errno;
      return;
    }
    out.Write(prefix, false);
  });
}

void TDraftWriter::Append(QStringView text) {
  qsizetype done = 0;
  while (done < text.size()) {
    const qsizetype room = (kPieceSize - piece_.size()) / 2;
    const qsizetype n = std::min(room, text.size() - done);
    const qsizetype at = piece_.size();
    piece_.resize(at + n * 2);
    qToLittleEndian<quint16>(text.utf16() + done, n, piece_.data() + at);
    done += n;
    if (piece_.size() >= kPieceSize) {
      Hand(std::move(piece_));
      piece_ = QByteArray();
      piece_.reserve(kPieceSize);
    }
  }
}

void TDraftWriter::Finish(qint64 lines) {
  Hand(std::move(piece_));
  piece_ = QByteArray();
  Post([lines](Shared& s) {
    Output& out = s.output;
    if (!out.folder) out.error = EBADF;  // never begun
    QByteArray trailer;
    AppendLittleEndian(trailer, quint64(out.textBytes / 2));
    AppendLittleEndian(trailer, qint64(lines));
    out.Write(trailer, false);
    out.Write(out.hash.result(), false);
    // Every byte is on the disk before the draft takes the old one's place.
    if (!out.error && out.fd >= 0 && s.steps.sync(out.fd) != 0) out.error = errno;
    if (out.fd >= 0 && ::close(out.fd) != 0 && !out.error) out.error = errno;
    out.fd = -1;
    if (!out.error) {
      const std::lock_guard disk(s.disk);
      if (s.stopped)
        out.error = ECANCELED;
      else if (s.steps.rename(*out.folder, out.temporary.constData(), out.name.constData()) != 0)
        out.error = errno;
    }
    if (out.error)
      out.RemoveTemporary();
    else
      s.steps.sync(*out.folder);
    out.folder.reset();
    const int result = out.error;
    const std::lock_guard lock(s.mutex);
    if (TDraftWriter* owner = s.owner)
      QMetaObject::invokeMethod(
          owner, [owner, result] { owner->finished_(result); }, Qt::QueuedConnection);
  });
}

void TDraftWriter::Abandon() {
  piece_.clear();
  {
    const std::lock_guard lock(shared_->mutex);
    for (const Shared::Job& job : shared_->jobs) shared_->backlog -= job.bytes;
    shared_->jobs.clear();
  }
  Post([](Shared& s) {
    Output& out = s.output;
    if (out.fd < 0) return;
    out.Close();
    out.RemoveTemporary();
    out.folder.reset();
  });
}

void TDraftWriter::Wait() {
  std::unique_lock lock(shared_->mutex);
  shared_->idle.wait(lock, [this] { return shared_->jobs.empty() && !shared_->busy; });
}

void TDraftWriter::WaitBelow(qint64 backlog) {
  std::unique_lock lock(shared_->mutex);
  shared_->idle.wait(lock, [this, backlog] { return shared_->backlog <= backlog; });
}

bool TDraftWriter::Stop(std::chrono::milliseconds patience) {
  std::unique_lock disk(shared_->disk, std::defer_lock);
  if (!disk.try_lock_for(patience)) return false;
  shared_->stopped = true;
  return true;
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
