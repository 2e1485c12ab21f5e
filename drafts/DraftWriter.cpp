#include "DraftWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "OwnFiles.h"

namespace {

// The text goes to the writer's thread in pieces of this size, small enough to be reused by the
// allocator rather than mapped afresh.
constexpr qsizetype kPieceSize = 64 * 1024;
// How long a writer's end waits for a thread that the disk holds up.
constexpr std::chrono::milliseconds kThreadPatience{100};

}  // namespace

// The writer's side of one draft, used on its thread only.
struct TDraftWriter::Output {
  // The drafts folder: a copy of the descriptor, closed with the last job that needs it.
  std::shared_ptr<const int> folder;
  QByteArray name, temporary;
  int fd = -1;
  int error = 0;  // the first failure
  QCryptographicHash hash{kDraftHash};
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
  const QByteArray prefix = DraftPrefix(stamped);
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
    out.Write(DraftTrailer(quint64(out.textBytes / 2), lines), false);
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
