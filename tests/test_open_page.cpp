// The window started with a page read back from its file: the browser button, pressed at once,
// writes the same bytes again.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QtTest>
#include <limits>

#include "Clipboard.h"
#include "PageFixtures.h"
#include "PageReader.h"
#include "PageTemplate.h"
#include "Recorders.h"
#include "Startup.h"
#include "Unit1.h"
#include "WindowInFolder.h"

namespace {

// A page with every setting away from the window's start, and a body of the kinds of line that
// matter: empty ones (the last too), references typed as text, what splits an editor line.
PageSettings RichSettings() {
  PageSettings s;
  s.Title = QStringLiteral("日記 <b>&#x41;</b> 〜 ～");
  s.Width = QStringLiteral("70%");
  s.BackgroundImage = QStringLiteral("背景 1.png");
  s.FontName = QStringLiteral("IPAPGothic");
  s.FontSize = 21;
  s.TextColour = {0x80, 0x40, 0x00};
  s.BackgroundColour = {0x10, 0x20, 0x30};
  s.BodyLines = {QStringLiteral("<img src=\"a.png\" align=\"left\">一行目"), QString(),
                 QStringLiteral("&#xA;&#x2028;\\301C 〜"), QStringLiteral("a\nb\r\u2028c\u2029"),
                 QString()};
  return s;
}

}  // namespace

Q_DECLARE_METATYPE(PageSettings)

class TestOpenPage : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { ConfigureApplication(); }

  void init() {
    shell_.calls.clear();
    window_.Open(shell_, clipboard_);
    form_ = window_.Form();
  }
  void cleanup() { window_.Close(); }

  void browserButtonWritesTheSameBytes_data() {
    QTest::addColumn<QByteArray>("page");
    for (const QString& name :
         QDir(QStringLiteral(SHEETLOOM_FIXTURES)).entryList({QStringLiteral("*.htm")}, QDir::Files))
      QTest::newRow(qPrintable(name)) << Fixture(qPrintable(name));
    QTest::newRow("every setting") << Joined(PageLines(RichSettings()));
    PageSettings huge = RichSettings();
    huge.FontSize = std::numeric_limits<int>::max();
    QTest::newRow("the largest size") << Joined(PageLines(huge));
    // Every character, one to a body line, in the window's own boxes.
    PageSettings every = RichSettings();
    every.BodyLines = EveryCharacterSettings().BodyLines;
    QTest::newRow("every character") << Joined(PageLines(every));
  }
  void browserButtonWritesTheSameBytes() {
    QFETCH(QByteArray, page);
    const QString name = QStringLiteral("./ページ.htm");
    {
      QFile file(name);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(page);
    }
    OpenedPage read = ReadPageFile(name);
    QVERIFY2(read.IsRead(), qPrintable(read.Refusal));
    QCOMPARE(form_->LoadPage(read.Settings, std::move(read.Body), name), QString());
    window_.Show();
    QFile::remove(name);
    // A big body goes in once the window shows; the button waits for it.
    QCOMPARE(form_->findChild<QToolButton*>("ToolButton2")->isEnabled(), !form_->Memo1Busy());
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Memo1Busy(), 20000);

    QTest::mouseClick(form_->findChild<QToolButton*>("ToolButton2"), Qt::LeftButton);
    QCOMPARE(ReadFile(name), page);
    QCOMPARE(shell_.calls.size(), 1);
    QCOMPARE(shell_.calls.first().target, name);
  }

  // The boxes and the editor show the page; what the page does not carry is the window's own.
  void windowShowsThePage() {
    const PageSettings s = RichSettings();
    const OpenedPage read = ReadPage(Joined(PageLines(s)));
    QVERIFY2(read.IsRead(), qPrintable(read.Refusal));
    QCOMPARE(form_->LoadPage(read.Settings, read.Body, QStringLiteral("page.htm")), QString());
    QCOMPARE(form_->findChild<QLineEdit*>("Edit1")->text(), s.Title);
    QCOMPARE(form_->findChild<QLineEdit*>("Edit2")->text(), QStringLiteral("page.htm"));
    QCOMPARE(form_->findChild<QLineEdit*>("Edit3")->text(), s.BackgroundImage);
    QCOMPARE(form_->findChild<QComboBox*>("ComboBox1")->currentText(), s.Width);
    QCOMPARE(form_->findChild<QLineEdit*>("Edit4")->text(), QString());
    auto* memo = form_->findChild<QPlainTextEdit*>("Memo1");
    QCOMPARE(memo->font().family(), s.FontName);
    QCOMPARE(memo->font().pointSize(), 21);
    QVERIFY(!memo->font().bold() && !memo->font().italic() && !memo->font().underline() &&
            !memo->font().strikeOut());
    QCOMPARE(memo->palette().color(QPalette::Text), QColor(0x80, 0x40, 0x00));
    QCOMPARE(memo->palette().color(QPalette::Base), QColor(0x10, 0x20, 0x30));
    QCOMPARE(memo->document()->blockCount(), 6);
    QVERIFY(!memo->document()->isUndoAvailable());
  }

  // A big body goes in once the window shows, a slice at a time, as one load: the whole text,
  // no undo, the caret at its start; the browser button waits for it.
  void bigBodyGoesInOnceShown_data() {
    QTest::addColumn<QString>("body");
    const QString markup =
        QStringLiteral("<div><p>吾輩は猫である。</p><a href=\"n.htm\">次</a></div>");
    QTest::newRow("one giant line") << markup.repeated(3'000'000 / markup.size());
    QTest::newRow("many lines") << QStringLiteral("行 line\n\n").repeated(400'000);
  }
  void bigBodyGoesInOnceShown() {
    QFETCH(QString, body);
    auto* browser = form_->findChild<QToolButton*>("ToolButton2");
    QCOMPARE(form_->LoadPage(InitialSettings(), body, QStringLiteral("big.htm")), QString());
    QVERIFY(form_->Memo1Busy());
    QVERIFY(!browser->isEnabled());
    window_.Show();
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Memo1Busy(), 20000);
    QVERIFY(browser->isEnabled());
    auto* memo = form_->findChild<QPlainTextEdit*>("Memo1");
    QVERIFY(memo->toPlainText() == body);
    QCOMPARE(memo->textCursor().position(), 0);
    QVERIFY(!memo->document()->isUndoAvailable());
    QVERIFY(!memo->document()->isModified());
  }

  // What the window cannot hold is refused, in English and in Japanese for the error box, and
  // the window stays as it starts.
  void refusesWhatTheWindowCannotHold_data() {
    QTest::addColumn<PageSettings>("settings");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("message");
    PageSettings s = InitialSettings();
    s.Title = QString(40000, u'x');
    QTest::newRow("long title") << s << "the title is longer than its box holds (32767 characters)"
                                << "ページタイトルが長すぎます (32767 文字まで)";
    s = InitialSettings();
    s.FontName = QStringLiteral("Arial, Helvetica");
    QTest::newRow("face list") << s
                               << "the font face \"Arial, Helvetica\" is none the editor can take"
                               << "フォント「Arial, Helvetica」は入力欄で使えません";
    s.FontName = QStringLiteral(" IPAGothic");
    QTest::newRow("face with a blank before")
        << s << "the font face \" IPAGothic\" is none the editor can take"
        << "フォント「 IPAGothic」は入力欄で使えません";
    s = InitialSettings();
    s.FontSize = 0;
    QTest::newRow("no size") << s << "the font size 0pt is none the editor can take"
                             << "フォントの大きさ 0pt は入力欄で使えません";
  }
  void refusesWhatTheWindowCannotHold() {
    QFETCH(PageSettings, settings);
    QFETCH(QString, reason);
    QFETCH(QString, message);
    QString japanese;
    QCOMPARE(
        form_->LoadPage(settings, QStringLiteral("text"), QStringLiteral("page.htm"), &japanese),
        reason);
    QCOMPARE(japanese, message);
    QCOMPARE(form_->findChild<QLineEdit*>("Edit1")->text(), QStringLiteral("タイトル"));
    QCOMPARE(form_->findChild<QLineEdit*>("Edit2")->text(), QStringLiteral("untitled.htm"));
    QCOMPARE(form_->findChild<QPlainTextEdit*>("Memo1")->toPlainText(), QString());
  }

  // The reader refuses a field longer than the window's boxes hold: the same length.
  void boxesHoldWhatTheReaderTakes() {
    for (const char* name : {"Edit1", "Edit3"})
      QCOMPARE(form_->findChild<QLineEdit*>(name)->maxLength(), kMostBoxCharacters);
    QCOMPARE(form_->findChild<QComboBox*>("ComboBox1")->lineEdit()->maxLength(),
             kMostBoxCharacters);
  }

 private:
  TWindowInFolder window_;
  TRecordingShell shell_;
  TQtClipboard clipboard_;
  TForm1* form_ = nullptr;
};

QTEST_MAIN(TestOpenPage)
#include "test_open_page.moc"
