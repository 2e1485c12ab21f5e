/*
 * Builds its text from line numbers alone, so equal arguments give equal text; MixedText takes its
 * Japanese lines from JapaneseBody.
 */
#include "SampleText.h"

namespace sample {

namespace {

qint64 Utf8Size(QStringView line) {
  qint64 size = 0;
  // Counts by UTF-16 unit: a surrogate pair would count as 6 bytes instead of 4, but the sample
  // lines hold none.
  for (const QChar c : line) size += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : 3;
  return size;
}

}  // namespace

QStringList JapaneseBody(int lines) {
  const QString sentence = QStringLiteral(
      "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗い");
  QStringList body;
  body.reserve(lines);
  for (int i = 0; i < lines; ++i)
    body << QStringLiteral("%1 line %2: ").arg(i % 7 ? "" : "<b>", -3).arg(i, 7) +
                sentence.left(35 + i % 3);
  return body;
}

QString MixedText(qint64 utf8Bytes, qint64* lines) {
  const QStringList japanese = JapaneseBody(1000);
  QString text;
  text.reserve(utf8Bytes * 7 / 10);
  qint64 count = 0;
  // Only whole lines are added, so the last one may pass the asked size; a size of 0 gives no
  // lines.
  for (qint64 utf8 = 0; utf8 < utf8Bytes; ++count) {
    QString line;
    if (count % 1000 == 999)
      line = QString(3000, QChar(u'長')) + QStringLiteral(" long line %1").arg(count);
    else if (count % 3)
      line = QStringLiteral("ASCII %1 <p>text</p>").arg(count);
    else
      line = japanese[count % 1000];
    utf8 += Utf8Size(line) + 1;
    text += line + QLatin1Char('\n');
  }
  if (lines) *lines = count;
  return text;
}

}  // namespace sample
