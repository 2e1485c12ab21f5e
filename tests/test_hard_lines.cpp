// The editor's hard lines read from the document's storage are the lines its blocks give,
// however editing has cut that storage up; the rule they follow gives the same lines however
// the text comes in pieces, and counts them.
#include <QPlainTextDocumentLayout>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include "HardLineCutter.h"
#include "HardLines.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QStringList Lines(const QTextDocument& document) {
  QStringList lines;
  ForEachHardLine(document, [&](QStringView line) { lines.append(line.toString()); });
  return lines;
}

// The same lines through the public interface, block by block.
QStringList BlockLines(const QTextDocument& document) {
  QStringList lines;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    lines += block.text().split(QChar::LineSeparator);
  if (lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// A document as the editor has it, holding `text`.
struct Document {
  explicit Document(const QString& text = {}) {
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    document.setPlainText(text);
  }
  QTextDocument document;
};

const QChar kLs = QChar::LineSeparator;

}  // namespace

class TestHardLines : public QObject {
  Q_OBJECT

 private slots:
  void lines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("one line") << "abc" << QStringList{"abc"};
    QTest::newRow("ending in a break") << "abc\n" << QStringList{"abc"};
    QTest::newRow("two breaks at the end") << "abc\n\n" << QStringList{"abc", ""};
    QTest::newRow("only a break") << "\n" << QStringList{""};
    QTest::newRow("empty lines between") << "a\n\n\nb" << QStringList{"a", "", "", "b"};
    QTest::newRow("line separators") << u"a%1b%1%1c"_s.arg(kLs) << QStringList{"a", "b", "", "c"};
    QTest::newRow("ending in a line separator") << u"a%1"_s.arg(kLs) << QStringList{"a"};
    QTest::newRow("both at the end") << u"a%1\n"_s.arg(kLs) << QStringList{"a", ""};
    QTest::newRow("Japanese") << u"吾輩は猫である。\n名前はまだ無い。"_s
                              << QStringList{u"吾輩は猫である。"_s, u"名前はまだ無い。"_s};
  }
  void lines() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    const Document document(text);
    QCOMPARE(Lines(document.document), lines);
    QCOMPARE(BlockLines(document.document), lines);
  }

  // Each text, with either kind of break, cut in two at every place (a line then comes in two
  // pieces, or a piece is empty), and counted without its text.
  void cutter_data() { lines_data(); }
  void cutter() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    using Breaks = HardLineCutter::Breaks;
    for (const Breaks breaks : {Breaks::Newline, Breaks::Separators}) {
      const QString cut = breaks == Breaks::Newline ? QString(text).replace(kLs, u'\n')
                                                    : QString(text).replace(u'\n', kLs);
      for (qsizetype at = 0; at <= cut.size(); ++at) {
        QStringList got;
        HardLineCutter cutter(breaks, [&](QStringView line) { got.append(line.toString()); });
        HardLineCutter counter(breaks);
        for (const QStringView piece : {QStringView(cut).first(at), QStringView(cut).sliced(at)}) {
          cutter.Feed(piece);
          counter.Feed(piece);
        }
        cutter.Finish();
        counter.Finish();
        QCOMPARE(got, lines);
        QCOMPARE(counter.Lines(), lines.size());
      }
    }
  }

  // Typing, deleting, breaking and joining lines and undoing, at random places: each edit
  // cuts the storage into more pieces, lines spanning several of them among them.
  void afterEdits() {
    Document document(u"first line\nsecond line\nthird, the longest line of them all\n"_s);
    QTextCursor cursor(&document.document);
    QRandomGenerator random(20261217);
    const QStringList typed{"x", "word ", "\n", QString(kLs), u"漢字"_s, "", "ab\ncd"};
    for (int edit = 0; edit < 3000; ++edit) {
      const int length = document.document.characterCount() - 1;
      cursor.setPosition(random.bounded(length + 1));
      switch (random.bounded(5)) {
        case 0:
        case 1:
          cursor.insertText(typed[random.bounded(typed.size())]);
          break;
        case 2:
          cursor.setPosition(std::min(length, cursor.position() + random.bounded(6)),
                             QTextCursor::KeepAnchor);
          cursor.removeSelectedText();
          break;
        case 3:
          cursor.insertBlock();
          break;
        case 4:
          if (document.document.isUndoAvailable()) document.document.undo();
          break;
      }
      if (edit % 50 == 0) QCOMPARE(Lines(document.document), BlockLines(document.document));
    }
    QCOMPARE(Lines(document.document), BlockLines(document.document));
    // Everything removed: no lines at all.
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    QCOMPARE(Lines(document.document), QStringList());
  }

  // One long line typed a piece at a time is one line.
  void longLineInPieces() {
    Document document;
    QTextCursor cursor(&document.document);
    QString expected;
    for (int i = 0; i < 2000; ++i) {
      const QString piece = QString::number(i) + u"、"_s;
      cursor.setPosition(i % 2 ? 0 : document.document.characterCount() - 1);
      cursor.insertText(piece);
      expected = i % 2 ? piece + expected : expected + piece;
    }
    QCOMPARE(Lines(document.document), QStringList{expected});
  }
};

QTEST_MAIN(TestHardLines)
#include "test_hard_lines.moc"
