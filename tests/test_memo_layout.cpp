// The editor lays out a long line a window at a time and only around each edit; typed into, it
// shows exactly what Qt's own editor shows for the same text: the same lines, caret, scroll
// range and pixels.
#include <QClipboard>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

#include "Memo.h"
#include "QtInternals.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Markup and Japanese, as a minified page is, drawn by the editor's face alone.
QString LongLine(int length) {
  const QString piece =
      u"<div class=\"entry\"><p>吾輩は猫である。名前はまだ無い。</p><a href=\"next.htm\">次へ</a></div> "_s;
  QString line;
  while (line.size() < length) line += piece;
  line.truncate(length);
  return line;
}

void Dress(QPlainTextEdit& editor) {
  editor.setFont(QFont(u"IPAGothic"_s, 12));
  editor.setLineWrapMode(QPlainTextEdit::WidgetWidth);
  editor.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  editor.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  editor.resize(640, 480);
}

QString Describe(const QPlainTextEdit& editor) {
  QStringList blocks;
  for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next()) {
    QStringList lines;
    // Laid out as Qt lays out a block when asked about it, whether or not it was painted yet.
    editor.document()->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      lines += u"%1+%2@%3h%4w%5"_s.arg(line.textStart())
                   .arg(line.textLength())
                   .arg(line.y())
                   .arg(line.height())
                   .arg(line.naturalTextWidth());
    }
    blocks += lines.join(u' ');
  }
  return blocks.join(u" | "_s);
}

// What the text area shows, the caret's place blanked out: the place is compared on its own.
// Whether an editor without focus draws its caret depends on how the caret last moved (a key
// shows it, a cursor set by the program hides it, a blink flips it), and the keys here go to
// windows that are not active.
QImage Shown(const QPlainTextEdit& editor) {
  QImage shown = editor.viewport()->grab().toImage();
  QPainter(&shown).fillRect(editor.cursorRect().adjusted(-2, 0, 2, 0), Qt::magenta);
  return shown;
}

// What shows is the same at once; the lines far past the caret, once the idle editor has
// settled them.
void Same(QPlainTextEdit& memo, QPlainTextEdit& reference, const QString& step) {
  QCoreApplication::processEvents();
  QCOMPARE(memo.toPlainText(), reference.toPlainText());
  QCOMPARE(memo.cursorRect(), reference.cursorRect());
  QVERIFY2(Shown(memo) == Shown(reference), qPrintable(step + u": the pixels differ"_s));
  QTRY_VERIFY2(Describe(memo) == Describe(reference), qPrintable(step));
  QCOMPARE(memo.verticalScrollBar()->maximum(), reference.verticalScrollBar()->maximum());
  QCOMPARE(memo.verticalScrollBar()->value(), reference.verticalScrollBar()->value());
}

// Typed key by key, characters beyond ASCII included.
void Type(QWidget* widget, const QString& text) {
  for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, c, {});
}

}  // namespace

class TestMemoLayout : public QObject {
  Q_OBJECT

 private slots:
  void typedLikeQtsOwnEditor() {
    TMemo memo;
    QPlainTextEdit reference;
    for (QPlainTextEdit* editor : {static_cast<QPlainTextEdit*>(&memo), &reference}) {
      Dress(*editor);
      // Japanese without spaces in the second half: an ASCII letter typed there moves the
      // breaks of every line after it, which the idle editor settles.
      editor->setPlainText(u"first line\n"_s + LongLine(60'000) +
                           u"吾輩は猫である。名前はまだ無い。"_s.repeated(4000) + u"\n"_s +
                           LongLine(50'000) + u"\nlast line"_s);
      editor->show();
    }
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    QVERIFY(QTest::qWaitForWindowExposed(&reference));

    QRandomGenerator random(5);
    const auto same = [&](const QString& step) { Same(memo, reference, step); };
    same(u"loaded"_s);
    if (QTest::currentTestFailed()) return;
    // Keys at places in the long line, each sent to both editors.
    const auto keys = [&](const std::function<void(QWidget*)>& send) {
      send(&memo);
      send(&reference);
    };
    for (int step = 0; step < 50; ++step) {
      const int at = random.bounded(int(memo.toPlainText().size()));  // in both long lines
      for (QPlainTextEdit* editor : {static_cast<QPlainTextEdit*>(&memo), &reference}) {
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(at);
        editor->setTextCursor(cursor);
      }
      switch (step % 5) {
        case 0:
          keys([](QWidget* w) { Type(w, u"abc あい"_s); });
          break;
        case 1:
          keys([](QWidget* w) { QTest::keyClick(w, Qt::Key_Backspace); });
          break;
        case 2:
          keys([](QWidget* w) {
            QTest::keyClick(w, Qt::Key_Right, Qt::ShiftModifier);
            QTest::keyClick(w, Qt::Key_Right, Qt::ShiftModifier);
            QTest::keyClick(w, Qt::Key_Delete);
          });
          break;
        case 3:
          keys([](QWidget* w) { QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier); });
          break;
        default:
          keys([](QWidget* w) {
            QTest::keyClick(w, Qt::Key_Down);
            QTest::keyClick(w, Qt::Key_End);
            Type(w, u"<br>"_s);
          });
      }
      same(u"step %1 at %2"_s.arg(step).arg(at));
      if (QTest::currentTestFailed()) return;
    }
    // A word composed in the long line, then committed.
    for (QPlainTextEdit* editor : {static_cast<QPlainTextEdit*>(&memo), &reference}) {
      QTextCursor cursor = editor->textCursor();
      cursor.setPosition(30'000);
      editor->setTextCursor(cursor);
    }
    QTextCharFormat underlined;
    underlined.setFontUnderline(true);
    const auto composing = [&](const QString& text) {
      return QInputMethodEvent(text,
                               {{QInputMethodEvent::TextFormat, 0, int(text.size()), underlined},
                                {QInputMethodEvent::Cursor, int(text.size()), 1, {}}});
    };
    keys([&](QWidget* w) {
      QInputMethodEvent event = composing(u"わがはい"_s);
      QCoreApplication::sendEvent(w, &event);
    });
    same(u"composing"_s);
    if (QTest::currentTestFailed()) return;
    keys([&](QWidget* w) {
      QInputMethodEvent event;
      event.setCommitString(u"吾輩"_s);
      QCoreApplication::sendEvent(w, &event);
    });
    same(u"committed"_s);
    if (QTest::currentTestFailed()) return;
    // A line break splits the long line in two; joining them again makes one.
    keys([](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
    same(u"split"_s);
    if (QTest::currentTestFailed()) return;
    keys([](QWidget* w) { QTest::keyClick(w, Qt::Key_Backspace); });
    same(u"joined"_s);
    if (QTest::currentTestFailed()) return;
    // Narrower: every line wraps anew.
    memo.resize(420, 480);
    reference.resize(420, 480);
    same(u"narrower"_s);
    if (QTest::currentTestFailed()) return;
    keys([](QWidget* w) { QTest::keyClick(w, Qt::Key_End, Qt::ControlModifier); });
    same(u"at the end"_s);
  }

  // Qt's own layout, when it lays out narrower the block that held the widest line, measures
  // every block for the widest, making a layout for each: in a page of a million lines a
  // keystroke froze the window for a second. The editor's layout never searches, which shows in
  // the width it reports: the width it wraps at, whatever is typed.
  void narrowedWidestLineSearchesNothing() {
    TMemo memo;
    Dress(memo);
    QStringList lines(20'000, u"short"_s);
    lines[0] = u"the widest line of this text, wider than any other"_s;
    memo.setPlainText(lines.join(u'\n'));
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    const QAbstractTextDocumentLayout* layout = memo.document()->documentLayout();
    const qreal width = layout->documentSize().width();
    QTest::keyClick(&memo, Qt::Key_End);
    for (int i = 0; i < 40; ++i) QTest::keyClick(&memo, Qt::Key_Backspace);
    QCoreApplication::processEvents();
    QCOMPARE(memo.document()->firstBlock().text(), u"the widest"_s);
    QCOMPARE(layout->documentSize().width(), width);
  }

  // A giant line pasted: the window answers while it is laid out, the view stays where it was
  // meanwhile (never showing lines that are not yet the line's), then shows the caret after the
  // text as Qt's own editor does at once. A key pressed meanwhile acts at the caret.
  void pastedGiantLineShownOnceLaidOut() {
    TMemo memo;
    QPlainTextEdit reference;
    for (QPlainTextEdit* editor : {static_cast<QPlainTextEdit*>(&memo), &reference}) {
      Dress(*editor);
      editor->setPlainText(u"first line\n\nlast line"_s);
      QTextCursor cursor = editor->textCursor();
      cursor.setPosition(11);
      editor->setTextCursor(cursor);
      editor->show();
    }
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    QVERIFY(QTest::qWaitForWindowExposed(&reference));
    const QString line = LongLine(200'000);
    const auto paste = [&] {
      QGuiApplication::clipboard()->setText(line);
      QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
      QTest::keyClick(&reference, Qt::Key_V, Qt::ControlModifier);
    };

    paste();
    // Right after the paste is in (a slower build takes it in over several turns of the event
    // loop): the view where it was, the first lines of the text shown. (Where the build takes
    // Qt's public ways, Qt's layout lays the line out at once, and the caret is shown at once,
    // as in Qt's own editor.)
    QTRY_VERIFY(!memo.TakingText());
    if (QtInternals::kUsed) {
      const int top = reference.verticalScrollBar()->value();
      reference.verticalScrollBar()->setValue(0);
      QCOMPARE(memo.verticalScrollBar()->value(), 0);
      QVERIFY2(memo.viewport()->grab().toImage() == reference.viewport()->grab().toImage(),
               "the view moved, or shows other lines, before the line is laid out");
      reference.verticalScrollBar()->setValue(top);
    }
    QTRY_VERIFY(memo.viewport()->rect().contains(memo.cursorRect()));
    Same(memo, reference, u"pasted"_s);
    if (QTest::currentTestFailed()) return;
    for (QWidget* w : {static_cast<QWidget*>(&memo), static_cast<QWidget*>(&reference)})
      QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
    Same(memo, reference, u"undone"_s);
    if (QTest::currentTestFailed()) return;

    // Typed into before it is laid out: the key goes after the text, shown at once (where a
    // slower build takes the text in over several turns, the key is held until it is in).
    paste();
    Type(&memo, u"x"_s);
    Type(&reference, u"x"_s);
    QTRY_VERIFY(!memo.TakingText());
    Same(memo, reference, u"typed at once"_s);
    if (QTest::currentTestFailed()) return;
    for (QWidget* w : {static_cast<QWidget*>(&memo), static_cast<QWidget*>(&reference)}) {
      QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
      QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
    }
    Same(memo, reference, u"both undone"_s);
    QCOMPARE(memo.toPlainText(), u"first line\n\nlast line"_s);
  }

  // What an input method is told of the text around the caret: the caret's line, but no more
  // than a thousand characters on either side of the caret in a giant line (ibus with mozc stops
  // composing when it is handed a line of 100,000), whether it asks with a query event or through
  // QInputMethod (which calls the editor's two-argument query).
  void inputMethodToldAroundTheCaret_data() {
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<bool>("throughInputMethod");
    for (const bool through : {false, true}) {
      const char* way = through ? ", through QInputMethod" : "";
      QTest::addRow("at the start%s", way) << 0 << 0 << through;
      QTest::addRow("in the middle%s", way) << 50'000 << 50'000 << through;
      QTest::addRow("at the end%s", way) << 100'000 << 100'000 << through;
      QTest::addRow("a selection reaching far back%s", way) << 60'000 << 10 << through;
      QTest::addRow("beside a character of two halves%s", way) << 51'000 << 51'000 << through;
    }
  }
  void inputMethodToldAroundTheCaret() {
    QFETCH(int, at);
    QFETCH(int, anchor);
    QFETCH(bool, throughInputMethod);
    // A character outside the first plane at 49,999: a thousand characters before the caret at
    // 51,000 falls in its middle.
    QString line = LongLine(100'000);
    line.replace(49'999, 2, u"\U0001F600"_s);
    TMemo memo;
    memo.setPlainText(u"short line\n"_s + line);
    if (throughInputMethod) {
      memo.show();
      memo.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&memo));
      memo.setFocus();
      QTRY_COMPARE(QGuiApplication::focusObject(), &memo);
    }
    const auto ask = [&](Qt::InputMethodQuery query) {
      if (throughInputMethod) return QGuiApplication::inputMethod()->queryFocusObject(query, {});
      QInputMethodQueryEvent event(query);
      QCoreApplication::sendEvent(&memo, &event);
      return event.value(query);
    };
    const int start = memo.document()->lastBlock().position();
    QTextCursor cursor(memo.document());
    cursor.setPosition(start + anchor);
    cursor.setPosition(start + at, QTextCursor::KeepAnchor);
    memo.setTextCursor(cursor);
    const QString told = ask(Qt::ImSurroundingText).toString();
    const int caret = ask(Qt::ImCursorPosition).toInt();
    // A piece of the line, whole characters, with the caret where it is in the line.
    const int from = at - caret;
    QCOMPARE(told, line.mid(from, told.size()));
    QVERIFY(told.size() <= 2'001);
    QVERIFY(caret >= qMin(at, 1'000) && caret <= 1'001);
    QVERIFY(from + told.size() >= qMin(at + 1'000, int(line.size())));
    QVERIFY(!told.isEmpty() && !told.front().isLowSurrogate() && !told.back().isHighSurrogate());
    QCOMPARE(ask(Qt::ImAnchorPosition).toInt(), qBound(0, anchor - from, told.size()));
    // A short line is told whole, as before.
    cursor.setPosition(3);
    memo.setTextCursor(cursor);
    QCOMPARE(ask(Qt::ImSurroundingText).toString(), u"short line"_s);
    QCOMPARE(ask(Qt::ImCursorPosition).toInt(), 3);
  }
};

QTEST_MAIN(TestMemoLayout)
#include "test_memo_layout.moc"
