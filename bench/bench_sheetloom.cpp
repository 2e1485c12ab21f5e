// Every figure of the project in one table. Each ratio is the median (and the minimum) of
// per-pair ratios, the measured work and its anchor run back to back.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Clipboard.h"
#include "DraftKeeper.h"
#include "LongLines.h"
#include "NoShell.h"
#include "PageFile.h"
#include "PageReader.h"
#include "PageTemplate.h"
#include "SampleText.h"
#include "ShellService.h"
#include "Startup.h"
#include "Unit1.h"
#include "WindowTiming.h"

extern char** environ;

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kMiB = 1048576.0;

// Passes lines on and counts the bytes they make in the file.
class CountingSink : public LineSink {
 public:
  explicit CountingSink(LineSink& next) : next_(next) {}
  void WriteLine(QByteArrayView line) override {
    bytes += line.size() + 2;
    next_.WriteLine(line);
  }
  qint64 bytes = 0;

 private:
  LineSink& next_;
};

void Header() {
  std::printf("| %-52s | %26s | %-9s |\n", "figure", "value", "goal");
  std::printf("|%s|%s|%s|\n", "------------------------------------------------------",
              "----------------------------", "-----------");
}

void Row(const char* figure, double value, const char* unit, const char* goal = "") {
  std::printf("| %-52s | %20.2f %-5s | %-9s |\n", figure, value, unit, goal);
  std::fflush(stdout);
}

// A ratio's median, with its minimum beside it.
void RatioRow(const char* figure, double median, double minimum, const char* goal = "") {
  char value[64];
  std::snprintf(value, sizeof value, "%.2f x (min %.2f)", median, minimum);
  std::printf("| %-52s | %26s | %-9s |\n", figure, value, goal);
  std::fflush(stdout);
}

// A median with the least and greatest of its runs.
void SpreadRow(const char* figure, double median, double minimum, double maximum, const char* unit,
               const char* goal = "") {
  char value[64];
  std::snprintf(value, sizeof value, "%.2f %s (%.2f-%.2f)", median, unit, minimum, maximum);
  std::printf("| %-52s | %26s | %-9s |\n", figure, value, goal);
  std::fflush(stdout);
}
void TimeRow(const char* figure, double median, double minimum, double maximum) {
  SpreadRow(figure, median * 1e3, minimum * 1e3, maximum * 1e3, "ms");
}
void PairRow(const char* figure, const bench::Paired& pair, const char* goal = "") {
  SpreadRow(figure, pair.medianRatio, pair.minRatio, pair.maxRatio, "x", goal);
}

// A median of times in milliseconds with their least and greatest.
void MsSpreadRow(const char* figure, const std::vector<double>& ms, const char* goal = "") {
  const auto [low, high] = bench::Spread(ms);
  SpreadRow(figure, bench::Median(ms), low, high, "ms", goal);
}
std::vector<double> Scaled(std::vector<double> values, double factor) {
  for (double& value : values) value *= factor;
  return values;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read back a page");
  return file.readAll();
}

qint64 MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return qint64(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// This process's environment for a start-up child, with the platform (and display) given.
std::vector<QByteArray> ChildEnvironment(const QByteArray& platform, const QByteArray& display) {
  std::vector<QByteArray> entries;
  for (char** entry = environ; *entry; ++entry) {
    const QByteArray variable(*entry);
    if (variable.startsWith("QT_QPA_PLATFORM=") ||
        (!display.isEmpty() && variable.startsWith("DISPLAY=")))
      continue;
    entries.push_back(variable);
  }
  entries.push_back("QT_QPA_PLATFORM=" + platform);
  if (!display.isEmpty()) entries.push_back("DISPLAY=" + display);
  return entries;
}

// From exec to the child's first painted frame, in milliseconds: the clock is read right before
// the spawn, and the child prints its own reading of the same clock at its first frame and ends.
double StartupMs(const QByteArray& program, const std::vector<QByteArray>& environment) {
  std::vector<char*> envp;
  for (const QByteArray& variable : environment) envp.push_back(const_cast<char*>(variable.data()));
  envp.push_back(nullptr);
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char* argv[] = {const_cast<char*>(program.constData()), nullptr};
  pid_t pid = 0;
  const qint64 start = MonotonicNs();
  const int failed = posix_spawn(&pid, program.constData(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (failed) throw std::runtime_error("spawn failed");
  QByteArray printed;
  char chunk[64];
  for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) printed.append(chunk, n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  bool ok = false;
  const qint64 painted = printed.trimmed().toLongLong(&ok);
  if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("start-up child failed: " + program.toStdString());
  return (painted - start) / 1e6;
}

// A private X server for the children on xcb, started as the tests start theirs
// (tests/xvfb.sh): Xvfb picks a free display itself and says which, and never resets, which
// would refuse a child that connects as the one before it ends.
class PrivateXServer {
 public:
  PrivateXServer() {
    server_.setStandardErrorFile(QProcess::nullDevice());
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1600x1200x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!server_.waitForStarted(5000)) return;
    while (!server_.canReadLine() && server_.waitForReadyRead(10000)) {
    }
    const QByteArray number = server_.readLine().trimmed();
    if (!number.isEmpty()) display_ = ':' + number;
  }
  ~PrivateXServer() {
    server_.terminate();
    server_.waitForFinished(5000);
  }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // Empty where Xvfb is missing or did not start.
  const QByteArray& Display() const { return display_; }

 private:
  QProcess server_;
  QByteArray display_;
};

// A figure's median with its smallest and largest value.
void SpreadRow(const std::string& figure, std::vector<double> values, const char* unit,
               const char* goal = "") {
  std::sort(values.begin(), values.end());
  char value[64];
  std::snprintf(value, sizeof value, "%.2f %s (%.2f-%.2f)", bench::Median(values), unit,
                values.front(), values.back());
  std::printf("| %-52s | %23s | %-9s |\n", figure.c_str(), value, goal);
  std::fflush(stdout);
}

// A start-up's time swings by a third from one run to the next on a shared machine: the median
// needs many rounds to settle.
constexpr int kStartupRounds = 75;

// Start-up, on one platform: the three children in turn, each round one triple, the first two
// rounds warming the caches. The program and the editor swap places every round, so that
// neither always runs right after the other.
// The goal holds on X, where the user is; offscreen rows are there to compare with.
void StartupRows(const char* where, const std::vector<QByteArray>& environment, int rounds,
                 const char* goal) {
  const QString here = QCoreApplication::applicationDirPath();
  const QByteArray program = QFile::encodeName(here + "/startup_sheetloom");
  const QByteArray editor = QFile::encodeName(here + "/startup_editor");
  const QByteArray bare = QFile::encodeName(here + "/startup_bare");
  for (int i = 0; i < 2; ++i) {
    StartupMs(program, environment);
    StartupMs(editor, environment);
    StartupMs(bare, environment);
  }
  std::vector<double> programMs, editorMs, bareMs, toEditor, toBare;
  for (int i = 0; i < rounds; ++i) {
    if (i % 2 == 0) {
      programMs.push_back(StartupMs(program, environment));
      editorMs.push_back(StartupMs(editor, environment));
    } else {
      editorMs.push_back(StartupMs(editor, environment));
      programMs.push_back(StartupMs(program, environment));
    }
    bareMs.push_back(StartupMs(bare, environment));
    toEditor.push_back(programMs.back() / editorMs.back());
    toBare.push_back(programMs.back() / bareMs.back());
  }
  const std::string suffix = std::string(" (") + where + ")";
  SpreadRow("start-up to first frame, Sheetloom" + suffix, programMs, "ms");
  SpreadRow("start-up to first frame, comparable editor" + suffix, editorMs, "ms");
  SpreadRow("start-up to first frame, bare QMainWindow" + suffix, bareMs, "ms");
  SpreadRow("start-up / comparable editor" + suffix, toEditor, "x", goal);
  SpreadRow("start-up / bare QMainWindow" + suffix, toBare, "x");
}

// Start-up as the user gets it, on X (a private Xvfb, no window manager), and offscreen beside
// it. A child that fails is reported in the table, and the X server still ended.
void StartupFigures(int rounds) {
  const auto rows = [rounds](const char* where, const std::vector<QByteArray>& environment,
                             const char* goal) {
    try {
      StartupRows(where, environment, rounds, goal);
    } catch (const std::exception& failure) {
      std::printf("| start-up (%s): %s |\n", where, failure.what());
    }
  };
  const PrivateXServer server;
  if (server.Display().isEmpty())
    std::printf("| %-52s | %23s | %-9s |\n", "start-up on xcb", "no Xvfb", "");
  else
    rows("xcb, Xvfb", ChildEnvironment("xcb", server.Display()), "<= 1.1");
  rows("offscreen", ChildEnvironment("offscreen", QByteArray()), "");
}

QStringList ProcessEnvironment(const std::vector<QByteArray>& environment) {
  QStringList variables;
  for (const QByteArray& variable : environment) variables.append(QString::fromLocal8Bit(variable));
  return variables;
}

// One paste child's run (paste_child.cpp): milliseconds, extra peak and kept bytes, characters.
struct PasteRun {
  double ms = 0;
  qint64 extraPeak = 0, kept = 0, characters = 0;
};

PasteRun PasteChild(const char* mode, const std::vector<QByteArray>& environment) {
  QProcess child;
  child.setEnvironment(ProcessEnvironment(environment));
  child.setStandardErrorFile(QProcess::nullDevice());
  child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/paste_child"),
              {QString::fromLatin1(mode)});
  if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit ||
      child.exitCode() != 0)
    throw std::runtime_error(std::string("paste child failed: ") + mode);
  const QList<QByteArray> fields = child.readAllStandardOutput().simplified().split(' ');
  if (fields.size() != 4) throw std::runtime_error("paste child printed no figures");
  return {fields[0].toDouble(), fields[1].toLongLong(), fields[2].toLongLong(),
          fields[3].toLongLong()};
}

// Pastes as the user gets them: the real window on xcb, on a private Xvfb, the text held on
// the clipboard by another program (xclip), three runs of each child in turn; Qt's own paste in
// a plain editor beside it. Every run is a fresh process, so its memory is its own.
void PasteOnXRows(const QString& text, const QString& folder) {
  const PrivateXServer server;
  if (server.Display().isEmpty() || QStandardPaths::findExecutable(u"xclip"_s).isEmpty()) {
    std::printf("| %-52s | %26s | %-9s |\n", "paste through X", "no Xvfb or xclip", "");
    return;
  }
  const QString file = folder + u"/clipboard.txt"_s;
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0)
    throw std::runtime_error("cannot write the clipboard's text");
  out.close();
  const std::vector<QByteArray> environment = ChildEnvironment("xcb", server.Display());
  QProcess owner;
  owner.setEnvironment(ProcessEnvironment(environment));
  owner.setStandardOutputFile(QProcess::nullDevice());
  owner.setStandardErrorFile(QProcess::nullDevice());
  // -quiet keeps it in the foreground, where it can be ended; it serves until then.
  owner.start(u"xclip"_s, {u"-quiet"_s, u"-selection"_s, u"clipboard"_s, u"-i"_s, file});
  owner.waitForStarted(5000);
  QThread::msleep(500);  // until it owns the clipboard
  std::vector<double> ms[2];
  std::vector<PasteRun> first(2);
  const char* const modes[2] = {"sheetloom", "qt"};
  for (int round = 0; round < 3; ++round) {
    for (int m = 0; m < 2; ++m) {
      const PasteRun run = PasteChild(modes[m], environment);
      if (run.characters != text.size())
        throw std::runtime_error(std::string("the paste through X lost text: ") + modes[m]);
      ms[m].push_back(run.ms);
      if (round == 0) first[m] = run;
    }
  }
  owner.terminate();
  owner.waitForFinished(5000);
  MsSpreadRow("paste of 10 MB through X (xcb, Xvfb)", ms[0]);
  Row("paste through X: extra peak memory", first[0].extraPeak / kMiB, "MiB");
  Row("paste through X: kept by the editor", first[0].kept / kMiB, "MiB");
  Row("paste through X: peak / kept", double(first[0].extraPeak) / double(first[0].kept), "x",
      "<= 1.5");
  MsSpreadRow("Qt's own paste of 10 MB through X (xcb, Xvfb)", ms[1]);
  Row("Qt's own paste through X: extra peak memory", first[1].extraPeak / kMiB, "MiB");
  Row("Qt's own paste through X: kept by the editor", first[1].kept / kMiB, "MiB");
}

// p50 and p99 of keystrokes at the end of a block, in milliseconds.
void LatencyRow(const char* figure, QPlainTextEdit& memo, int block, bool fullRepaint) {
  QTextCursor cursor(memo.document()->findBlockByNumber(block));
  cursor.movePosition(QTextCursor::EndOfBlock);
  memo.setTextCursor(cursor);
  memo.ensureCursorVisible();
  Responsive(*memo.window());
  std::vector<double> times;
  for (int i = 0; i < 300; ++i) times.push_back(Keystroke(memo, fullRepaint) * 1e3);
  char value[64];
  std::snprintf(value, sizeof value, "%.2f / %.2f ms", bench::Percentile(times, 0.5),
                bench::Percentile(times, 0.99));
  std::printf("| %-52s | %26s | %-9s |\n", figure, value, "p99 <= 5");
  std::fflush(stdout);
}

// Typed characters arriving on the event loop every `gap`, as the window system's keys do, each
// timed from the moment it was due until handled and painted: whatever held the loop meanwhile
// (a slice of a draft being copied) counts. In milliseconds.
std::vector<double> ArrivingKeystrokes(QPlainTextEdit& memo, int count,
                                       std::chrono::milliseconds gap) {
  std::vector<double> times;
  QEventLoop loop;
  QElapsedTimer clock;
  clock.start();
  qint64 due = 0;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&memo, &press);
    QCoreApplication::sendEvent(&memo, &release);
    QCoreApplication::sendPostedEvents();
    times.push_back((clock.nsecsElapsed() - due) / 1e6);
    if (int(times.size()) == count) {
      loop.quit();
      return;
    }
    due = clock.nsecsElapsed() + std::chrono::nanoseconds(gap).count();
    timer.start(gap);
  });
  due = clock.nsecsElapsed() + std::chrono::nanoseconds(gap).count();
  timer.start(gap);
  loop.exec();
  return times;
}

void ArrivingRow(const char* figure, QPlainTextEdit& memo, int block) {
  QTextCursor cursor(memo.document()->findBlockByNumber(block));
  cursor.movePosition(QTextCursor::EndOfBlock);
  memo.setTextCursor(cursor);
  memo.ensureCursorVisible();
  Responsive(*memo.window());
  const std::vector<double> times = ArrivingKeystrokes(memo, 300, std::chrono::milliseconds(10));
  char value[64];
  std::snprintf(value, sizeof value, "%.2f / %.2f ms", bench::Percentile(times, 0.5),
                bench::Percentile(times, 0.99));
  std::printf("| %-52s | %17s | %-9s |\n", figure, value, "p99 <= 5");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // "--startup": the start-up figures alone.
  if (QCoreApplication::arguments().contains(QStringLiteral("--startup"))) {
    Header();
    StartupFigures(kStartupRounds);
    return 0;
  }
  // "--paste-on-x": the pastes through X alone.
  if (QCoreApplication::arguments().contains(QStringLiteral("--paste-on-x"))) {
    ConfigureApplication();
    const QTemporaryDir scratch;
    Header();
    PasteOnXRows(sample::MixedText(10'000'000), scratch.path());
    return 0;
  }
  ConfigureApplication();
  QTemporaryDir dir;
  // Drafts, the benchmark's own and those of the start-up children, stay in the scratch folder.
  qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath("state")));
  bench::StreamingFloor floor;

  const QStringList body = sample::JapaneseBody(200000);
  const QString joinedCrLf = bench::Join(body);
  const QString pagePath = dir.filePath("page.htm");
  const QString previewPath = dir.filePath("preview.htm");
  const QString floorPath = dir.filePath("floor.htm");
  auto floorNew = [&] { floor.WriteNew(joinedCrLf, floorPath); };
  auto floorReplace = [&] { floor.Replace(joinedCrLf, floorPath); };

  PageSettings settings;
  settings.Title = QStringLiteral("タイトル");
  settings.Width = QStringLiteral("650");
  settings.FontName = QStringLiteral("ＭＳ ゴシック");
  auto writePageTo = [&](const QString& path) {
    PageFile file;
    file.Write(path, [&](LineSink& sink) {
      PageTemplate page(sink);
      page.WriteHead(settings);
      for (const QString& line : body) page.WriteBodyLine(line);
      page.WriteFoot();
    });
  };
  auto writePage = [&] { writePageTo(pagePath); };
  auto writeNewPage = [&] {
    QFile::remove(pagePath);
    writePage();
  };

  NoShell shell;
  TQtClipboard clipboard;
  TForm1 form(shell, clipboard);
  auto* memo = form.findChild<QPlainTextEdit*>("Memo1");
  auto* browser = form.findChild<QToolButton*>("ToolButton2");
  form.findChild<QLineEdit*>("Edit2")->setText(previewPath);
  // "--long-line": the very long line's rows alone; "--line-shapes": those and the same for
  // lines of other shapes.
  const bool shapes = QCoreApplication::arguments().contains(QStringLiteral("--line-shapes"));
  if (shapes || QCoreApplication::arguments().contains(QStringLiteral("--long-line"))) {
    form.show();
    Responsive(form);
    Header();
    LongLineRows(form, *memo, shapes);
    return 0;
  }
  memo->setPlainText(body.join(QLatin1Char('\n')));
  form.show();
  Responsive(form);
  // What the program gives its window right after the first frame.
  form.TakeIcon();
  form.MakeAboutBox();
  // The preview replaces its page, as it does for a user from the second preview on.
  floor.WriteNew(joinedCrLf, previewPath);
  auto preview = [&] { browser->click(); };
  // "--preview": the warm preview against the physical floor of its page alone.
  if (QCoreApplication::arguments().contains(QStringLiteral("--preview"))) {
    preview();
    const bench::PhysicalFloor ownFloor(ReadAll(previewPath));
    const bench::Paired pair = bench::RunPaired(9, preview, [&] { ownFloor.Replace(floorPath); });
    Header();
    TimeRow("preview (warm), 200,000 lines", pair.medianA, pair.minA, pair.maxA);
    PairRow("preview (warm) / physical floor, replacing", pair, "<= 3.5");
    return 0;
  }

  // The first preview after start-up builds what later previews reuse: this window's, and then
  // those of fresh windows holding the same text, for its spread.
  std::vector<double> coldMs(1);
  const bench::Memory coldMemory =
      bench::MeasureMemory([&] { coldMs[0] = bench::Seconds(preview) * 1e3; });
  for (int i = 0; i < 2; ++i) {
    TForm1 fresh(shell, clipboard);
    fresh.findChild<QLineEdit*>("Edit2")->setText(previewPath);
    fresh.findChild<QPlainTextEdit*>("Memo1")->setPlainText(body.join(QLatin1Char('\n')));
    fresh.show();
    Responsive(fresh);
    auto* freshBrowser = fresh.findChild<QToolButton*>("ToolButton2");
    coldMs.push_back(bench::Seconds([&] { freshBrowser->click(); }) * 1e3);
  }
  const bench::Memory previewMemory = bench::MeasureMemory(preview);
  writeNewPage();
  const bench::Memory pageMemory = bench::MeasureMemory(writeNewPage);

  // What the disk must do: each page's own bytes, made beforehand, written from memory.
  const bench::PhysicalFloor pageFloor(ReadAll(pagePath));
  const bench::PhysicalFloor previewFloor(ReadAll(previewPath));
  auto physicalNew = [&] { pageFloor.WriteNew(floorPath); };
  auto physicalReplace = [&] { pageFloor.Replace(floorPath); };
  auto previewPhysical = [&] { previewFloor.Replace(floorPath); };
  const bench::Paired pageNew = bench::RunPaired(9, writeNewPage, physicalNew);
  const bench::Paired pageReplace = bench::RunPaired(9, writePage, physicalReplace);
  const bench::Paired previewPair = bench::RunPaired(9, preview, previewPhysical);
  // A page with a second name is written in place, its bytes counted first for the room that is
  // reserved before the old page changes.
  const QString linkedPath = dir.filePath("linked.htm");
  writePageTo(linkedPath);
  if (::link(QFile::encodeName(linkedPath).constData(),
             QFile::encodeName(dir.filePath("second-name.htm")).constData()) != 0)
    throw std::runtime_error("no second name for the page");
  const bench::Paired pageInPlace = bench::RunPaired(
      9, [&] { writePageTo(linkedPath); }, writeNewPage);
  const bench::Paired peerNew = bench::RunPaired(9, floorNew, physicalNew);
  const bench::Paired peerReplace = bench::RunPaired(9, floorReplace, physicalReplace);

  Header();
  TimeRow("physical floor: new file", pageNew.medianB, pageNew.minB, pageNew.maxB);
  TimeRow("physical floor: replacing, synced", pageReplace.medianB, pageReplace.minB,
          pageReplace.maxB);
  TimeRow("page write, new file, 200,000 lines", pageNew.medianA, pageNew.minA, pageNew.maxA);
  PairRow("page write / physical floor, new file", pageNew);
  TimeRow("page write, replacing, 200,000 lines", pageReplace.medianA, pageReplace.minA,
          pageReplace.maxA);
  PairRow("page replace / physical floor, replacing", pageReplace);
  TimeRow("page write, in place (second name)", pageInPlace.medianA, pageInPlace.minA,
          pageInPlace.maxA);
  PairRow("page write in place / page write, new file", pageInPlace);
  Row("page write: extra peak memory", pageMemory.extraPeak / kMiB, "MiB", "<= 8");
  TimeRow("peer: ICU converter streaming, new file", peerNew.medianA, peerNew.minA, peerNew.maxA);
  PairRow("ICU peer / physical floor, new file", peerNew);
  TimeRow("peer: ICU converter streaming, replacing", peerReplace.medianA, peerReplace.minA,
          peerReplace.maxA);
  PairRow("ICU peer / physical floor, replacing", peerReplace);
  TimeRow("preview (warm), 200,000 lines", previewPair.medianA, previewPair.minA, previewPair.maxA);
  PairRow("preview (warm) / physical floor, replacing", previewPair, "<= 3.5");
  Row("preview (warm): extra peak memory", previewMemory.extraPeak / kMiB, "MiB", "<= 16");
  MsSpreadRow("first preview after start-up (cold)", coldMs);
  Row("first preview: extra peak memory", coldMemory.extraPeak / kMiB, "MiB", "<= 16");

  StartupFigures(kStartupRounds);

  // The editor on big texts.
  const QString text10 = sample::MixedText(10'000'000);
  QClipboard* systemClipboard = QGuiApplication::clipboard();
  auto emptyEditor = [&] {
    memo->clear();
    Responsive(form);
  };
  auto load10 = [&] {
    memo->setPlainText(text10);
    Responsive(form);
  };
  auto paste10 = [&] {
    memo->paste();
    Responsive(form);
  };
  systemClipboard->setText(text10);
  emptyEditor();
  const bench::Memory pasteMemory = bench::MeasureMemory(paste10);
  if (memo->toPlainText() != text10) throw std::runtime_error("the paste differs from its text");
  std::vector<double> pasteMs, loadMs, pasteRatio;
  for (int i = 0; i < 3; ++i) {
    emptyEditor();
    pasteMs.push_back(bench::Seconds(paste10) * 1e3);
    emptyEditor();
    loadMs.push_back(bench::Seconds(load10) * 1e3);
    pasteRatio.push_back(pasteMs.back() / loadMs.back());
  }
  MsSpreadRow("paste of 10 MB until responsive", pasteMs);
  MsSpreadRow("load of the same 10 MB (setPlainText)", loadMs);
  RatioRow("paste / load, 10 MB", bench::Median(pasteRatio),
           *std::min_element(pasteRatio.begin(), pasteRatio.end()), "<= 1.5");
  Row("paste of 10 MB: extra peak memory", pasteMemory.extraPeak / kMiB, "MiB");
  Row("paste of 10 MB: kept by the editor", pasteMemory.kept / kMiB, "MiB");
  Row("paste: peak / kept", double(pasteMemory.extraPeak) / double(pasteMemory.kept), "x",
      "<= 1.5");
  // What the editor's own paste replaced: Qt's paste, which builds a second document from the
  // clipboard's text and copies it in; once, in a plain editor of the same size and font.
  std::vector<double> qtPasteMs;
  bench::Memory qtPasteMemory;
  emptyEditor();
  for (int i = 0; i < 3; ++i) {
    QPlainTextEdit qtEditor;
    qtEditor.setFont(memo->font());
    qtEditor.setGeometry(memo->geometry());
    qtEditor.show();
    Responsive(qtEditor);
    const bench::Memory memory = bench::MeasureMemory([&] {
      qtPasteMs.push_back(bench::Seconds([&] {
                            qtEditor.paste();
                            Responsive(qtEditor);
                          }) *
                          1e3);
    });
    if (i == 0) qtPasteMemory = memory;  // later rounds reuse what the first freed
  }
  MsSpreadRow("Qt's own paste of 10 MB until responsive", qtPasteMs);
  Row("Qt's own paste: extra peak memory", qtPasteMemory.extraPeak / kMiB, "MiB");
  Row("Qt's own paste: kept by the editor", qtPasteMemory.kept / kMiB, "MiB");
  systemClipboard->clear();
  PasteOnXRows(text10, dir.path());

  // Keystrokes in a 200,000-line text, at its end and in its middle.
  emptyEditor();
  memo->setPlainText(body.join(QLatin1Char('\n')));
  Responsive(form);
  const int lastBlock = memo->document()->blockCount() - 1, middleBlock = lastBlock / 2;
  LatencyRow("keystroke at the end: p50 / p99", *memo, lastBlock, false);
  LatencyRow("keystroke in the middle: p50 / p99", *memo, middleBlock, false);
  LatencyRow("keystroke at the end, whole editor repainted", *memo, lastBlock, true);
  LatencyRow("keystroke in the middle, whole editor repainted", *memo, middleBlock, true);

  // The same keystrokes arriving on the event loop every 10 ms, timed from when each was due:
  // without a draft, with the program's own draft keeper, and with one that writes the draft
  // over and over (every keystroke may land in a slice of copying), the upper bound.
  ArrivingRow("keystroke at the end, arriving: p50 / p99", *memo, lastBlock);
  ArrivingRow("keystroke in the middle, arriving", *memo, middleBlock);
  {
    TDraftKeeper keeper(form);
    int drafts = 0;
    QObject::connect(&keeper, &TDraftKeeper::Written, [&] { ++drafts; });
    ArrivingRow("keystroke at the end, arriving, draft kept", *memo, lastBlock);
    ArrivingRow("keystroke in the middle, arriving, draft kept", *memo, middleBlock);
    Row("drafts written meanwhile", drafts, "");
    keeper.SetTiming(std::chrono::milliseconds(0), std::chrono::milliseconds(0),
                     std::chrono::microseconds(2000));
    drafts = 0;
    ArrivingRow("keystroke at the end, draft rewritten all along", *memo, lastBlock);
    Row("drafts written meanwhile", drafts, "");
    ArrivingRow("keystroke in the middle, draft rewritten all along", *memo, middleBlock);
    const double written = bench::Seconds([&] { keeper.WriteNow(); });
    Row("draft of the 200,000 lines, written at once", written * 1e3, "ms");
  }

  // One very long line.
  LongLineRows(form, *memo);

  // Loads and previews of 1, 10 and 100 MB.
  for (const int megabytes : {1, 10, 100}) {
    const QString text = megabytes == 10 ? text10 : sample::MixedText(megabytes * 1'000'000LL);
    emptyEditor();
    std::vector<double> loads(1);
    const bench::Memory loadMemory = bench::MeasureMemory([&] {
      loads[0] = bench::Seconds([&] {
        memo->setPlainText(text);
        Responsive(form);
      });
    });
    for (int i = 0; i < 2; ++i) {
      emptyEditor();
      loads.push_back(bench::Seconds([&] {
        memo->setPlainText(text);
        Responsive(form);
      }));
    }
    const double load = bench::Median(loads);
    preview();
    std::vector<double> previews(1);
    const bench::Memory memory =
        bench::MeasureMemory([&] { previews[0] = bench::Seconds(preview); });
    for (int i = 0; i < 2; ++i) previews.push_back(bench::Seconds(preview));
    const double characters = double(memo->document()->characterCount());
    // The draft of the same text, written at once: copied on the event loop, written, synced
    // and renamed by the writer's thread.
    double draftSeconds = 0;
    bench::Memory draftMemory;
    {
      TDraftKeeper keeper(form);
      memo->moveCursor(QTextCursor::End);  // a change, so that there is something to keep
      draftMemory =
          bench::MeasureMemory([&] { draftSeconds = bench::Seconds([&] { keeper.WriteNow(); }); });
    }
    char figure[80];
    std::snprintf(figure, sizeof figure, "load of %d MB (setPlainText) until responsive",
                  megabytes);
    MsSpreadRow(figure, Scaled(loads, 1e3));
    std::snprintf(figure, sizeof figure, "preview of %d MB, per character", megabytes);
    const std::vector<double> perCharacter = Scaled(previews, 1e9 / characters);
    const auto [fastest, slowest] = bench::Spread(perCharacter);
    SpreadRow(figure, bench::Median(perCharacter), fastest, slowest, "ns");
    std::snprintf(figure, sizeof figure, "preview of %d MB: extra peak memory", megabytes);
    Row(figure, memory.extraPeak / kMiB, "MiB", "<= 16");
    std::snprintf(figure, sizeof figure, "draft of %d MB, per character", megabytes);
    Row(figure, draftSeconds * 1e9 / characters, "ns");
    std::snprintf(figure, sizeof figure, "draft of %d MB: extra peak memory", megabytes);
    Row(figure, draftMemory.extraPeak / kMiB, "MiB", "<= 16");
    if (megabytes != 100) continue;

    // A page of 100 MB on disk (its text repeated to that size), read back for editing, against
    // the load of 100 MB into the editor.
    Row("load of 100 MB: extra peak memory", loadMemory.extraPeak / kMiB, "MiB");
    const QString bigPage = dir.filePath("big.htm");
    {
      PageFile file;
      file.Write(bigPage, [&](LineSink& into) {
        CountingSink sink(into);
        PageTemplate page(sink);
        page.WriteHead(settings);
        while (sink.bytes < 100'000'000)
          for (const QStringView line : QStringView(text).tokenize(u'\n'))
            if (sink.bytes < 100'000'000) page.WriteBodyLine(line);
        page.WriteFoot();
      });
    }
    double readSeconds = 0;
    const bench::Memory readMemory = bench::MeasureMemory([&] {
      readSeconds = bench::Seconds([&] {
        if (!ReadPageFile(bigPage).IsRead()) throw std::runtime_error("the page is not read");
      });
    });
    std::snprintf(figure, sizeof figure, "read of a %.0f MB page (ReadPageFile)",
                  double(QFileInfo(bigPage).size()) / 1e6);
    Row(figure, readSeconds * 1e3, "ms");
    Row("read of the 100 MB page: extra peak memory", readMemory.extraPeak / kMiB, "MiB");
    Row("read / load of 100 MB: time", readSeconds / load, "x", "<= 1");
    Row("read / load of 100 MB: extra peak memory",
        double(readMemory.extraPeak) / double(loadMemory.extraPeak), "x", "<= 1");
    QFile::remove(bigPage);
  }
  return 0;
}
