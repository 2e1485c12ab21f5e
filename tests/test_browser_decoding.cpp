// Pages holding every character, decoded by an independent implementation of the browsers'
// Shift_JIS decoder (text-encoding, run by Node.js): every typed character is shown exactly, or
// as U+FFFD where no page can carry it. The same reference decoder checks ours, and where the
// reader's decoder finds the first error.
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include "BrowserText.h"
#include "PageFile.h"
#include "PageFixtures.h"
#include "PageTemplate.h"
#include "ShiftJisDecoder.h"

namespace {

using browser_text::Field;

// Decodes each input on its own with the reference decoder.
QList<QString> ReferenceDecode(const QList<QByteArray>& inputs, const QString& folder) {
  QByteArray records;
  for (const QByteArray& input : inputs) {
    const quint32 size = qToLittleEndian(quint32(input.size()));
    records.append(reinterpret_cast<const char*>(&size), 4).append(input);
  }
  const QString in = folder + "/in.bin";
  const QString out = folder + "/out.bin";
  QFile file(in);
  if (!file.open(QIODevice::WriteOnly) || file.write(records) != records.size()) return {};
  file.close();

  QProcess node;
  node.setProcessChannelMode(QProcess::ForwardedChannels);
  node.start(QStringLiteral(SHEETLOOM_NODE), {QStringLiteral(SHEETLOOM_WHATWG_DECODER), in, out});
  if (!node.waitForFinished(300'000) || node.exitStatus() != QProcess::NormalExit ||
      node.exitCode() != 0) {
    qWarning("the reference decoder did not run (%s); scripts/install-deps.sh installs it",
             qPrintable(node.errorString()));
    return {};
  }
  const QByteArray decoded = ReadFile(out);
  QList<QString> texts;
  for (qsizetype at = 0; at + 4 <= decoded.size();) {
    const qsizetype units = qFromLittleEndian<quint32>(decoded.constData() + at);
    at += 4;
    QString text(units, Qt::Uninitialized);
    for (qsizetype i = 0; i < units; ++i, at += 2)
      text[i] = QChar(qFromLittleEndian<quint16>(decoded.constData() + at));
    texts.append(text);
  }
  return texts;
}

}  // namespace

class TestBrowserDecoding : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // Where the reference decoder's library is missing, its script says so on stderr.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral(SHEETLOOM_NODE)).isEmpty() ||
                 QFileInfo(QStringLiteral(SHEETLOOM_NODE)).isExecutable(),
             "Node.js is not installed: run scripts/install-deps.sh");
  }

  void decoderAgreesOnEveryShortInput() {
    QList<QByteArray> inputs;
    for (int a = 0; a < 256; ++a) {
      inputs.append(QByteArray(1, char(a)));
      for (int b = 0; b < 256; ++b) inputs.append(QByteArray(1, char(a)) + char(b));
    }
    inputs.append("\x81\x40\x82\x20\x88\x9f\x81");  // pairs, a kept ASCII byte, a lone lead
    const QList<QString> reference = ReferenceDecode(inputs, dir_.path());
    QCOMPARE(reference.size(), inputs.size());
    for (qsizetype i = 0; i < inputs.size(); ++i) {
      if (DecodeShiftJis(inputs[i]) != reference[i])
        QFAIL(qPrintable("input " + inputs[i].toHex(' ')));
      // The reader's decoder stops where the browser shows its first U+FFFD, which no bytes
      // decode to but an error, and agrees up to there.
      const qsizetype error = reference[i].indexOf(QChar(0xFFFD));
      ShiftJisDecoder decoder;
      QString text;
      const bool decoded = decoder.Append(text, inputs[i]) && decoder.AtCharacterEnd();
      if (decoded != (error < 0) || text != (error < 0 ? reference[i] : reference[i].first(error)))
        QFAIL(qPrintable("input in pieces " + inputs[i].toHex(' ')));
    }
  }

  // Every BMP code unit (the surrogate halves each alone) and the astral set, in every field.
  void everyCharacterIsShownExactly() {
    const PageSettings s = EveryCharacterSettings();
    const QString& all = s.Title;
    const QStringList& lines = s.BodyLines;

    const QString path = dir_.filePath("all.htm");
    {
      PageFile file;
      file.Write(path, [&](LineSink& sink) { WritePage(sink, s); });
    }
    const QList<QString> decoded = ReferenceDecode({ReadFile(path)}, dir_.path());
    QCOMPARE(decoded.size(), 1);
    QStringList page = decoded[0].split(QStringLiteral("\r\n"));
    QCOMPARE(page.takeLast(), QString());
    QCOMPARE(page.size(), 36 + lines.size());

    struct Where {
      int line;
      const char* before;
      const char* after;
      Field field;
    };
    QList<std::pair<Where, QString>> fields = {
        {{4, "<title>", "</title>", Field::Html}, all},
        {{11, "line-height:160%;font-family:", ";", Field::Css}, all},
        {{22, "line-height:160%;font-family:", ";}", Field::Css}, all},
        {{25, "line-height:160%;font-family:", ";}", Field::Css}, all},
        {{13, "background-image:url(\"", "\");", Field::Css}, all},
        {{23, "#main{width:", ";text-align:left;", Field::Css}, all},
    };
    for (int i = 0; i < lines.size(); ++i)
      fields.append({{33 + i, "", "<br>", Field::Html}, lines[i]});
    for (const auto& [where, typed] : fields) {
      const QString& line = page[where.line];
      QVERIFY2(
          line.startsWith(QLatin1String(where.before)) && line.endsWith(QLatin1String(where.after)),
          qPrintable(QString::number(where.line)));
      const QStringView inner = QStringView(line).mid(
          qstrlen(where.before), line.size() - qstrlen(where.before) - qstrlen(where.after));
      const QString mismatch = browser_text::Mismatch(typed, inner, where.field);
      QVERIFY2(mismatch.isEmpty(), qPrintable(QString::number(where.line) + ": " + mismatch));
    }
    // The other lines are the template's own.
    QCOMPARE(page[10], QStringLiteral("body{color:#000000;font-size:12pt;"));
    QCOMPARE(page.last(), QStringLiteral("</html>"));
  }
};

QTEST_GUILESS_MAIN(TestBrowserDecoding)
#include "test_browser_decoding.moc"
