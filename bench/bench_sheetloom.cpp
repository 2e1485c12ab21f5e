// Every figure of the project in one table: page write and preview against the floor (one
// conversion of the joined text plus one write), their extra peak memory, start-up against a
// bare window, and a preview of a 100 MB body.
#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "Clipboard.h"
#include "PageFile.h"
#include "PageTemplate.h"
#include "ShellService.h"
#include "Startup.h"
#include "Unit1.h"

namespace {

class NoShell : public TShellService {
 public:
  void ShellExecute(QWidget*, const QString&, const QString&, const QString&, const QString&,
                    int) override {}
};

void Row(const char* figure, double value, const char* unit, const char* goal = "") {
  std::printf("| %-44s | %10.2f %-4s | %-8s |\n", figure, value, unit, goal);
}

double MedianStartup(const QString& program, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    QProcess child;
    child.start(program, {});
    child.waitForFinished(30000);
    times.push_back(timer.nsecsElapsed() / 1e6);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Previews the editor's text once through the browser button, as a user would.
struct Preview {
  TForm1& form;
  void operator()() const { form.findChild<QToolButton*>("ToolButton2")->click(); }
};

// A 100 MB body (as UTF-8): Japanese and ASCII lines, some far longer than 4096 bytes.
QString HundredMegabyteBody(qint64& lines) {
  const QStringList japanese = bench::JapaneseBody(1000);
  QString text;
  text.reserve(70'000'000);
  lines = 0;
  for (qint64 utf8 = 0, i = 0; utf8 < 100'000'000; ++i, ++lines) {
    QString line;
    if (i % 1000 == 999)
      line = QString(3000, QChar(u'長')) + QStringLiteral(" long line %1").arg(i);
    else if (i % 3)
      line = QStringLiteral("ASCII %1 <p>text</p>").arg(i);
    else
      line = japanese[i % 1000];
    utf8 += line.toUtf8().size() + 1;
    text += line + QLatin1Char('\n');
  }
  return text;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ConfigureApplication();
  QTemporaryDir dir;

  const QStringList body = bench::JapaneseBody(200000);
  const QString joinedCrLf = bench::Join(body);
  auto floor = [&] { bench::ConvertAndWriteOnce(joinedCrLf, dir.filePath("floor.htm")); };

  PageSettings settings;
  settings.Title = QStringLiteral("タイトル");
  settings.Width = QStringLiteral("650");
  settings.FontName = QStringLiteral("ＭＳ ゴシック");
  auto writePage = [&] {
    PageFile file;
    file.Open(dir.filePath("page.htm"));
    PageTemplate page(file);
    page.WriteHead(settings);
    for (const QString& line : body) page.WriteBodyLine(line);
    page.WriteFoot();
    file.Close();
  };

  NoShell shell;
  TQtClipboard clipboard;
  TForm1 form(shell, clipboard);
  auto* memo = form.findChild<QPlainTextEdit*>("Memo1");
  form.findChild<QLineEdit*>("Edit2")->setText(dir.filePath("preview.htm"));
  memo->setPlainText(body.join(QLatin1Char('\n')));
  form.show();
  QApplication::processEvents();
  const Preview preview{form};

  writePage();
  preview();
  const auto [pageSeconds, pageFloor] = bench::BestOfPaired(9, writePage, floor);
  const auto [previewSeconds, previewFloor] = bench::BestOfPaired(9, preview, floor);
  const double pageMs = pageSeconds * 1e3, previewMs = previewSeconds * 1e3;
  const double floorMs = std::min(pageFloor, previewFloor) * 1e3;
  const double pageMiB = bench::ExtraPeakMemory(writePage) / 1048576.0;
  const double previewMiB = bench::ExtraPeakMemory(preview) / 1048576.0;

  const QString here = QCoreApplication::applicationDirPath();
  MedianStartup(here + "/startup_sheetloom", 2);  // warm the caches
  MedianStartup(here + "/startup_bare", 2);
  const double startSheetloom = MedianStartup(here + "/startup_sheetloom", 11);
  const double startBare = MedianStartup(here + "/startup_bare", 11);

  qint64 bigLines = 0;
  memo->setPlainText(HundredMegabyteBody(bigLines));
  QApplication::processEvents();
  const double bigMiB = bench::ExtraPeakMemory(preview) / 1048576.0;
  const double bigMs = bench::BestOf(1, preview) * 1e3;
  QFile big(dir.filePath("preview.htm"));
  const double bigMB = big.size() / 1e6;

  qint64 characters = 0;
  for (const QString& line : body) characters += line.size();
  std::printf("body: %lld lines, %lld characters; 100 MB body: %lld lines, %.1f MB page\n\n",
              qlonglong(body.size()), characters, bigLines, bigMB);
  std::printf("| %-44s | %15s | %-8s |\n", "figure", "value", "goal");
  std::printf("|%s|%s|%s|\n", "----------------------------------------------", "-----------------",
              "----------");
  Row("floor: one conversion + one write", floorMs, "ms");
  Row("page write, 200,000 lines", pageMs, "ms");
  Row("page write / floor (paired runs)", pageSeconds / pageFloor, "x", "<= 1.3");
  Row("page write: extra peak memory", pageMiB, "MiB", "<= 8");
  Row("preview through the window", previewMs, "ms");
  Row("preview / floor (paired runs)", previewSeconds / previewFloor, "x", "<= 2.5");
  Row("preview: extra peak memory", previewMiB, "MiB", "<= 16");
  Row("start-up to first paint, Sheetloom (median)", startSheetloom, "ms");
  Row("start-up to first paint, bare QMainWindow", startBare, "ms");
  Row("start-up / bare", startSheetloom / startBare, "x", "<= 1.5");
  Row("preview of the 100 MB body", bigMs, "ms");
  Row("100 MB preview: extra peak memory", bigMiB, "MiB", "<= 16");
  return 0;
}
