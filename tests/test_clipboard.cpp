/*
 * Checks writing to and clearing the system clipboard through TQtClipboard, then pasting a tag
 * into an editor by way of the clipboard. Results are read back from Qt's own clipboard, not from
 * the class under test. The paste runs once without a failure and once for each of the two steps
 * that are made to fail.
 */
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QtTest>

#include "Application.h"
#include "ClipboardDouble.h"

class TestClipboard : public QObject {
  Q_OBJECT

 private slots:
  void RoundTripsTextOnTheSystemClipboard() {
    TQtClipboard clipboard;
    const QString text = QStringLiteral("<img src=\"写真.jpg\" alt=\"\">");
    clipboard.SetText(text);
    QCOMPARE(QGuiApplication::clipboard()->text(), text);

    clipboard.Clear();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
  }

  void SetTextReplacesWhatTheClipboardHeld() {
    // The clipboard takes ownership in setMimeData, so the picture is not deleted here.
    auto* picture = new QMimeData;
    picture->setImageData(QImage(4, 4, QImage::Format_RGB32));
    QGuiApplication::clipboard()->setMimeData(picture);
    TQtClipboard clipboard;
    QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasText());
    clipboard.SetText(QStringLiteral("tag"));
    QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasImage());
  }

  void PasteThroughClipboard_data() {
    QTest::addColumn<TFailingClipboard::Step>("failAt");
    QTest::addColumn<QString>("editorAfter");
    QTest::addColumn<QString>("clipboardAfter");
    // The editor holds "ab|cd|ef" with "cd" selected; the clipboard held "old".
    QTest::newRow("success") << TFailingClipboard::Step::None << "ab<tag>ef"
                             << "";
    // The editor changes only after the text is on the clipboard, so this failure leaves both as
    // they were.
    QTest::newRow("putting fails") << TFailingClipboard::Step::SetText << "abcdef"
                                   << "old";
    // Emptying comes last: the tag is already in the editor and also stays on the clipboard.
    QTest::newRow("emptying fails") << TFailingClipboard::Step::Clear << "ab<tag>ef"
                                    << "<tag>";
  }
  void PasteThroughClipboard() {
    QFETCH(TFailingClipboard::Step, failAt);
    QFETCH(QString, editorAfter);
    QFETCH(QString, clipboardAfter);
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    QPlainTextEdit editor(QStringLiteral("abcdef"));
    QTextCursor cursor = editor.textCursor();
    // The anchor stays at 2 while the position moves to 4, which selects "cd".
    cursor.setPosition(2);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    TFailingClipboard clipboard;
    clipboard.FailAt = failAt;

    bool failed = false;
    try {
      ::PasteThroughClipboard(clipboard, editor, QStringLiteral("<tag>"));
    } catch (const EClipboardError&) {
      failed = true;
    }
    QCOMPARE(failed, failAt != TFailingClipboard::Step::None);
    QCOMPARE(editor.toPlainText(), editorAfter);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboardAfter);
  }
};

QTEST_MAIN(TestClipboard)
#include "test_clipboard.moc"
