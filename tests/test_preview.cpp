#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QtTest>

#include "Clipboard.h"
#include "PageFixtures.h"
#include "PageTemplate.h"
#include "Recorders.h"
#include "ShellService.h"
#include "Startup.h"
#include "Unit1.h"
#include "WindowInFolder.h"

namespace {

// Types into a widget: "\n" is Enter, "\v" is Shift+Enter, any other character is typed as
// it is, Japanese too.
void Type(QWidget* widget, const QString& keys) {
  for (const QChar key : keys) {
    if (key == u'\n')
      QTest::keyClick(widget, Qt::Key_Return);
    else if (key == u'\v')
      QTest::keyClick(widget, Qt::Key_Return, Qt::ShiftModifier);
    else
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(key), Qt::NoModifier);
  }
}

void Retype(QLineEdit* edit, const QString& text) {
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  Type(edit, text);
}

}  // namespace

class TestPreview : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { ConfigureApplication(); }

  void init() {
    shell_.calls.clear();
    window_.Open(shell_, clipboard_);
    form_ = window_.Form();
    memo_ = window_.Memo();
    window_.Show();
  }
  void cleanup() { window_.Close(); }

  void initialWindow() {
    Preview();
    QCOMPARE(ReadFile("untitled.htm"), Fixture("default-page.htm"));
    QCOMPARE(shell_.calls.size(), 1);
    const TRecordingShell::Call& call = shell_.calls.first();
    QCOMPARE(call.owner, form_);
    QCOMPARE(call.verb, QStringLiteral("open"));
    QCOMPARE(call.target, QStringLiteral("untitled.htm"));
    QCOMPARE(call.parameters, QString());
    QCOMPARE(call.directory, ProgramDirectory());
    QCOMPARE(call.showCommand, 10);
    QVERIFY(!QApplication::overrideCursor());
  }

  // The shell gets the name exactly as typed; the file is written relative to the current
  // directory.
  void targetAsTyped() {
    Retype(Edit("Edit2"), QStringLiteral("./page 1.htm"));
    Preview();
    QCOMPARE(ReadFile("page 1.htm"), Fixture("default-page.htm"));
    QCOMPARE(shell_.calls.size(), 1);
    QCOMPARE(shell_.calls.first().target, QStringLiteral("./page 1.htm"));
  }

  void hardLines_data() {
    QTest::addColumn<QString>("keys");
    QTest::newRow("a, empty, b") << "a\n\nb";
    QTest::newRow("with a trailing line break") << "a\n\nb\n";
    QTest::newRow("Shift+Enter breaks a line too") << "a\v\nb\v";
  }
  void hardLines() {
    QFETCH(QString, keys);
    Type(memo_, keys);
    Preview();
    QCOMPARE(ReadFile("untitled.htm"), Fixture("body-a-empty-b.htm"));
  }

  // Each input lands in the page: the boxes as typed or chosen, the editor's face, size and
  // colours. A pixel-sized face is converted at the screen's dots per inch, rounded.
  void inputsReachThePage_data() {
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("fontPoints");  // 0: the font is sized in pixels
    QTest::addColumn<int>("fontPixels");
    QTest::addColumn<int>("points");
    QTest::newRow("point size") << "Times New Roman" << 20 << 16 << 20;
    // The page names the face as chosen, not its installed substitute that the editor shows.
    QTest::newRow("Windows face") << "ＭＳ Ｐゴシック" << 14 << 16 << 14;
    QTest::newRow("pixel size rounded up") << "IPAGothic" << 0 << 17 << 13;    // 12.75 points
    QTest::newRow("pixel size rounded down") << "IPAGothic" << 0 << 15 << 11;  // 11.25 points
  }
  void inputsReachThePage() {
    QFETCH(QString, face);
    QFETCH(int, fontPoints);
    QFETCH(int, fontPixels);
    QFETCH(int, points);
    QCOMPARE(memo_->logicalDpiY(), 96);
    // A draft brings back any font, one sized in pixels among them.
    TDraftState state = form_->DraftState();
    state.FontName = face;
    state.FontPoints = fontPoints;
    state.FontHeight = fontPixels;
    form_->RestoreDraft(state, QString());
    Retype(Edit("Edit1"), QStringLiteral("題名 <b>&</b>"));
    Retype(Edit("Edit3"), QStringLiteral("back ground.png"));
    auto* width = form_->findChild<QComboBox*>("ComboBox1");
    width->setCurrentIndex(width->findText("70%"));
    QPalette palette = memo_->palette();
    palette.setColor(QPalette::Text, QColor(0x12, 0x34, 0x56));
    palette.setColor(QPalette::Base, QColor(0xab, 0xcd, 0xef));
    memo_->setPalette(palette);
    Type(memo_, QStringLiteral("本文 <i>x</i>\n"));

    Preview();
    PageSettings expected;
    expected.Title = QStringLiteral("題名 <b>&</b>");
    expected.Width = QStringLiteral("70%");
    expected.BackgroundImage = QStringLiteral("back ground.png");
    expected.FontName = face;
    expected.FontSize = points;
    expected.TextColour = {0x12, 0x34, 0x56};
    expected.BackgroundColour = {0xab, 0xcd, 0xef};
    expected.BodyLines = {QStringLiteral("本文 <i>x</i>")};
    QCOMPARE(ReadFile("untitled.htm"), Joined(PageLines(expected)));
  }

  // The editor shows the paragraph over several lines; the page gets it as one, and the
  // editor still shows it wrapped afterwards.
  void wrappedParagraphIsOneLine() {
    QString paragraph;
    for (int i = 0; i < 40; ++i) paragraph += QStringLiteral("word%1 ").arg(i);
    paragraph += QString(150, u'x');  // longer than a screen line, with no blank in it
    Type(memo_, paragraph);
    const QTextBlock block = memo_->document()->firstBlock();
    const int shownLines = block.layout()->lineCount();
    QVERIFY2(shownLines > 2, QByteArray::number(shownLines));

    Preview();
    PageSettings expected = InitialSettings();
    expected.BodyLines = {paragraph};
    QCOMPARE(ReadFile("untitled.htm"), Joined(PageLines(expected)));
    QCOMPARE(memo_->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(memo_->document()->firstBlock().layout()->lineCount(), shownLines);
  }

  void secondPreviewReplacesTheFirst() {
    Type(memo_, QStringLiteral("a much longer first page\nwith\nseveral\nlines\n"));
    Preview();
    QVERIFY(ReadFile("untitled.htm").size() > Fixture("default-page.htm").size());
    memo_->selectAll();
    QTest::keyClick(memo_, Qt::Key_Delete);
    Preview();
    QCOMPARE(ReadFile("untitled.htm"), Fixture("default-page.htm"));
    QCOMPARE(shell_.calls.size(), 2);
  }

  void emptyWidth() {
    Retype(form_->findChild<QComboBox*>("ComboBox1")->lineEdit(), QString());
    Preview();
    const QList<QByteArray> lines = ReadFile("untitled.htm").split('\n');
    QCOMPARE(lines.at(23), QByteArray("#main{width:;text-align:left;\r"));
  }

  // The error box shows the message, without the busy cursor; nothing is opened and the
  // editor is as it was.
  void missingFolder() {
    Type(memo_, QStringLiteral("kept\ntext"));
    Retype(Edit("Edit2"), QStringLiteral("missing/untitled.htm"));

    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool busy = true;
    QTimer::singleShot(0, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      text = box->text();
      title = box->windowTitle();
      icon = box->icon();
      busy = QApplication::overrideCursor() != nullptr;
      box->button(QMessageBox::Ok)->click();
    });
    Preview();
    QCOMPARE(text, QStringLiteral("不正なファイル名です."));
    QCOMPARE(title, QStringLiteral("Sheetloom"));
    QCOMPARE(icon, QMessageBox::Critical);
    QVERIFY(!busy);
    QVERIFY(shell_.calls.isEmpty());
    QVERIFY(!QFileInfo::exists("missing"));
    QCOMPARE(memo_->document()->toPlainText(), QStringLiteral("kept\ntext"));
    QCOMPARE(memo_->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(!QApplication::overrideCursor());
  }

 private:
  void Preview() {
    QTest::mouseClick(form_->findChild<QToolButton*>("ToolButton2"), Qt::LeftButton);
  }
  QLineEdit* Edit(const char* name) { return form_->findChild<QLineEdit*>(name); }

  TRecordingShell shell_;
  TQtClipboard clipboard_;
  TWindowInFolder window_;
  TForm1* form_ = nullptr;
  QPlainTextEdit* memo_ = nullptr;
};

QTEST_MAIN(TestPreview)
#include "test_preview.moc"
