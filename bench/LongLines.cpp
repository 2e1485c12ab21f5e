#include "LongLines.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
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
  line.truncate(length);
  return line;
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
    longest = std::max(longest, since.nsecsElapsed() / 1e6);
    since.restart();
  });
  tick.start(10);
  while (clock.elapsed() < milliseconds && !(done && done()))
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return std::max(longest, since.nsecsElapsed() / 1e6);
}

void Print(const char* figure, const char* value, const char* goal) {
  std::printf("| %-52s | %26s | %-9s |\n", figure, value, goal);
  std::fflush(stdout);
}

void LatencyRow(const char* figure, QPlainTextEdit& memo, int position, int keys) {
  QTextCursor cursor(memo.document());
  cursor.setPosition(position);
  memo.setTextCursor(cursor);
  memo.ensureCursorVisible();
  Responsive(*memo.window());
  std::vector<double> times;
  for (int i = 0; i < keys; ++i) times.push_back(Keystroke(memo, false) * 1e3);
  char value[64];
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

void LongLineRows(QWidget& window, QPlainTextEdit& memo) {
  window.activateWindow();
  memo.setFocus();
  const QString before = QStringLiteral("最初の行\n<p>二行目</p>\n");
  const QString text = before + LongLine(1'000'000) + QStringLiteral("\n最後の行");
  memo.clear();
  Responsive(window);
  const bench::Memory loaded = bench::MeasureMemory([&] {
    memo.setPlainText(text);
    Responsive(window);
  });
  char kept[64];
  std::snprintf(kept, sizeof kept, "%.1f MiB", loaded.kept / 1048576.0);
  Print("1,000,000-char line: memory kept by the editor", kept, "");
  const int start = int(before.size());
  LatencyRow("keystroke at the end of a 1,000,000-char line", memo, start + 1'000'000, 30);
  LatencyRow("keystroke in the middle of that line", memo, start + 500'000, 30);
  Idle(300);
  MsRow("longest stall, idle, caret in that line (3 s)", LongestStallMs(3000), "<= 100");

  memo.clear();
  Responsive(window);
  QGuiApplication::clipboard()->setText(LongLine(5'000'000));
  QElapsedTimer pasted;
  pasted.start();
  memo.paste();
  Responsive(window);
  MsRow("paste of a 5,000,000-char line until responsive", pasted.nsecsElapsed() / 1e6, "<= 2000");
  // The rest of the line is laid out while the window answers; then the caret is shown.
  const double stall =
      LongestStallMs(60'000, [&] { return memo.viewport()->rect().contains(memo.cursorRect()); });
  MsRow("then until the caret is shown: longest stall", stall, "<= 100");
  MsRow("paste until the caret is shown", pasted.nsecsElapsed() / 1e6, "");
  Idle(300);
  MsRow("longest stall afterwards, idle (3 s)", LongestStallMs(3000), "<= 100");
  QGuiApplication::clipboard()->clear();
  memo.clear();
  Responsive(window);
}
