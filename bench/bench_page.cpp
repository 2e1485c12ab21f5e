// Page write of a large Japanese body against the floor: one conversion plus one write.
#include <QTemporaryDir>
#include <cstdio>

#include "BenchSupport.h"
#include "PageFile.h"
#include "PageTemplate.h"

// Times a whole page written line by line through the template, then the floor on the same text,
// and prints both with their ratio. Both outputs go to a temporary folder, deleted when main
// returns. The goals are only printed: missing one leaves the exit status at 0.
int main() {
  QTemporaryDir dir;
  const QStringList body = bench::JapaneseBody(200000);
  qint64 characters = 0, utf8 = 0;
  for (const QString& line : body) {
    // Counts UTF-16 units, so a character outside the BMP counts twice; neither sum includes line
    // ends.
    characters += line.size();
    utf8 += line.toUtf8().size();
  }
  // Joined before any timing, so the floor's figure leaves this cost out.
  const QString joined = bench::Join(body);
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
    // Closing inside the lambda keeps its cost in the measured time.
    file.Close();
  };
  auto floor = [&] { bench::ConvertAndWriteOnce(joined, dir.filePath("floor.htm")); };

  writePage();  // warm the page cache and the converters
  const double pageSeconds = bench::BestOf(7, writePage);
  const double floorSeconds = bench::BestOf(7, floor);
  const qint64 extra = bench::ExtraPeakMemory(writePage);

  std::printf("body: %lld lines, %lld characters, %.1f MB as UTF-8\n", qlonglong(body.size()),
              characters, utf8 / 1e6);
  std::printf("%-34s %10s\n", "figure", "value");
  std::printf("%-34s %8.1f ms\n", "page write (best of 7)", pageSeconds * 1e3);
  std::printf("%-34s %8.1f ms\n", "floor: convert once + write once", floorSeconds * 1e3);
  // For example, 26 ms over 20 ms prints 1.30.
  std::printf("%-34s %8.2f x   (goal <= 1.3)\n", "page write / floor", pageSeconds / floorSeconds);
  std::printf("%-34s %8.2f MiB (goal <= 8)\n", "extra peak memory of page write",
              extra / 1048576.0);
  return 0;
}
