/*
 * Measures how an editor copes with one enormous line and prints each figure as a table row beside
 * its goal. For each shape of line it loads 1,000,000 characters, times keystrokes at the end and
 * in the middle, then pastes 5,000,000 and follows the event loop until the caret is shown. The
 * steps share one window, one editor and the clipboard, so their order matters: each shape starts
 * from an emptied editor and leaves it empty. Qt's own editor is timed last for comparison.
 */
#include "LongLines.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "BenchSupport.h"
#include "WindowTiming.h"

namespace {

// A line such as a minified page is: markup with Japanese text, `length` characters.
QString LongLine(int length) {
  const QString piece = QStringLiteral(
      "<div class=\"entry\"><p>吾輩は猫である。名前はまだ無い。</p><a "
      "href=\"next.htm\">次へ</a></div>");
  QString line;
  line.reserve(length + piece.size());
  while (line.size() < length) line += piece;
  // The loop adds whole pieces and may overshoot by less than one, which the reserve allows for;
  // the cut makes the length exact, as the caret positions computed from it require.
  line.truncate(length);
  return line;
}

// Lines that have few break opportunities or none, as pasted: `length` characters.
QString Drawn(QStringView alphabet, int length) {
  // The seed is fixed and the generator is made anew in each call, so every run measures the same
  // characters.
  QRandomGenerator random(20261218);
  QString line(length, Qt::Uninitialized);
  for (QChar& c : line) c = alphabet[random.bounded(int(alphabet.size()))];
  return line;
}
const QString kBase64 =
    QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
const QString kBase64Url =
    QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
struct Shape {
  const char* name;
  std::function<QString(int length)> line;
};
const std::vector<Shape>& Shapes() {
  // The first entry is also the one that LongLineRows takes by front() for Qt's own editor, so
  // putting another shape first changes that comparison.
  static const std::vector<Shape> shapes = {
      {"x repeated", [](int n) { return QString(n, u'x'); }},
      {"= repeated", [](int n) { return QString(n, u'='); }},
      {"hex", [](int n) { return Drawn(u"0123456789abcdef", n); }},
      {"base64", [](int n) { return Drawn(kBase64, n); }},
      {"base64url", [](int n) { return Drawn(kBase64Url, n); }},
      {"an address without separators",
       [](int n) {
         // The prefix comes on top of the n drawn characters, so the cut brings the line back to
         // n.
         return (QStringLiteral("https://example.com/") + Drawn(u"abcdefghijklmnop0123456789", n))
             .left(n);
       }},
      {"Thai without spaces",
       [](int n) {
         const QString piece = QStringLiteral("สวัสดีครับยินดีต้อนรับสู่ประเทศไทยภาษาไทยไม่มีช่องว่าง");
         QString line;
         while (line.size() < n) line += piece;
         return line.left(n);
       }},
      {"mixed: markup, then x, = and digits",
       [](int n) {
         // One round is 2000 + 3000 + 2000 + 3000 = 10,000 characters, so a line of 1,000,000
         // changes its kind of text throughout, in 100 rounds.
         const QString piece = LongLine(2000) + QString(3000, u'x') + QString(2000, u'=') +
                               Drawn(u"0123456789", 3000);
         QString line;
         while (line.size() < n) line += piece;
         return line.left(n);
       }},
  };
  return shapes;
}

void Idle(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The longest the event loop went without running a 10 ms timer, over `milliseconds` of idling
// or until `done`: what a user feels as the window not answering.
double LongestStallMs(int milliseconds, const std::function<bool()>& done = {}) {
  QElapsedTimer clock, since;
  clock.start();
  since.start();
  double longest = 0;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    // The gap between two ticks is taken whole, so an idle loop reads about 10 ms, not 0, and a
    // handler that blocks for 80 ms shows as at least 80.
    longest = std::max(longest, since.nsecsElapsed() / 1e6);
    since.restart();
  });
  tick.start(10);
  while (clock.elapsed() < milliseconds && !(done && done()))
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  // Counts the gap still open when the loop ends; a stall that lasted up to that moment has had no
  // tick to record it.
  return std::max(longest, since.nsecsElapsed() / 1e6);
}

void Print(const char* figure, const char* value, const char* goal) {
  std::printf("| %-52s | %26s | %-9s |\n", figure, value, goal);
  // Rows take long to produce, so each is flushed to be seen at once, even when the output goes to
  // a file or pipe.
  std::fflush(stdout);
}

void LatencyRow(const char* figure, QPlainTextEdit& memo, int position, int keys) {
  QTextCursor cursor(memo.document());
  cursor.setPosition(position);
  memo.setTextCursor(cursor);
  memo.ensureCursorVisible();
  // Moving the caret and scrolling to it are dealt with before the first timed key, so that they
  // do not count as typing.
  Responsive(*memo.window());
  std::vector<double> times;
  for (int i = 0; i < keys; ++i) times.push_back(Keystroke(memo, false) * 1e3);
  char value[64];
  // With so few keys the 99th percentile is simply the slowest one: index 29 of 30, or index 4 of
  // 5.
  std::snprintf(value, sizeof value, "%.1f / %.1f ms", bench::Percentile(times, 0.5),
                bench::Percentile(times, 0.99));
  Print(figure, value, "p99 <= 50");
}

void MsRow(const char* figure, double ms, const char* goal) {
  char value[64];
  std::snprintf(value, sizeof value, "%.1f ms", ms);
  Print(figure, value, goal);
}

}  // namespace

void LongLineRows(QWidget& window, QPlainTextEdit& memo, bool shapes) {
  window.activateWindow();
  memo.setFocus();
  const QString before = QStringLiteral("最初の行\n<p>二行目</p>\n");
  // Offsets count UTF-16 units, line ends included: the two lines before take 5 + 11 = 16, so the
  // long line ends at 1,000,016.
  const int start = int(before.size());
  // One shape of line: the keystrokes in a line of 1,000,000 characters, and the paste of one of
  // 5,000,000.
  const auto rows = [&](const QString& name, const std::function<QString(int)>& line, bool all) {
    // The shape's name is appended to every label; it is empty for the markup line, whose labels
    // stay bare.
    const auto figure = [&](const char* what) { return (what + name).toUtf8(); };
    memo.clear();
    Responsive(window);
    const QString text = before + line(1'000'000) + QStringLiteral("\n最後の行");
    // The text is built before the measurement starts, so making it is not counted as growth from
    // loading the editor.
    const bench::Memory loaded = bench::MeasureMemory([&] {
      memo.setPlainText(text);
      Responsive(window);
    });
    if (all) {
      char kept[64];
      std::snprintf(kept, sizeof kept, "%.1f MiB", loaded.kept / 1048576.0);
      Print(figure("1,000,000-char line: memory kept by the editor").constData(), kept, "");
    }
    LatencyRow(figure("keystroke at the end of a 1,000,000-char line").constData(), memo,
               start + 1'000'000, 30);
    LatencyRow(figure("keystroke in the middle of that line").constData(), memo, start + 500'000,
               30);
    // Gives work that the typing left queued 300 ms to run before idling is measured.
    Idle(300);
    if (all)
      MsRow(figure("longest stall, idle, caret in that line (3 s)").constData(),
            LongestStallMs(3000), "<= 100");

    memo.clear();
    Responsive(window);
    // The line is made and put on the clipboard before the clock starts, so only the paste is
    // timed.
    QGuiApplication::clipboard()->setText(line(5'000'000));
    QElapsedTimer pasted;
    pasted.start();
    memo.paste();
    Responsive(window);
    MsRow(figure("paste of a 5,000,000-char line until responsive").constData(),
          pasted.nsecsElapsed() / 1e6, "<= 2000");
    // The rest of the line is laid out while the window answers; then the caret is shown.
    const double stall =
        LongestStallMs(60'000, [&] { return memo.viewport()->rect().contains(memo.cursorRect()); });
    MsRow(figure("then until the caret is shown: longest stall").constData(), stall, "<= 100");
    // The clock has run on since the paste began, so this figure includes the one until
    // responsive. The wait above ends after 60 s even if the caret has not appeared.
    MsRow(figure("paste until the caret is shown").constData(), pasted.nsecsElapsed() / 1e6, "");
    Idle(300);
    MsRow(figure("longest stall afterwards, idle (3 s)").constData(), LongestStallMs(3000),
          "<= 100");
    QGuiApplication::clipboard()->clear();
    memo.clear();
    Responsive(window);
  };
  // Only the markup line gets the rows for memory kept and for the idle stall after loading.
  rows(QString(), LongLine, true);
  if (!shapes) return;
  for (const Shape& shape : Shapes())
    rows(QStringLiteral(", ") + QString::fromUtf8(shape.name), shape.line, false);
  // Qt's own editor beside it, with a few keys: seconds each.
  QPlainTextEdit plain;
  // Font, wrapping and size are copied from the memo, since they decide how many rows the line
  // breaks into and so how much there is to lay out.
  plain.setFont(memo.font());
  plain.setWordWrapMode(memo.wordWrapMode());
  plain.resize(memo.size());
  plain.show();
  for (const Shape& shape : {Shape{"markup", LongLine}, Shapes().front()}) {
    plain.setPlainText(before + shape.line(1'000'000));
    Responsive(plain);
    LatencyRow(("Qt's own editor: keystroke at the end of that line, " + QByteArray(shape.name))
                   .constData(),
               plain, start + 1'000'000, 5);
  }
}
