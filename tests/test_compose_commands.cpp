#include <QClipboard>
#include <QFontInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QToolButton>

#include "Application.h"
#include "ClickLabel.h"
#include "ClipboardDouble.h"
#include "DialogTest.h"
#include "Recorders.h"
#include "ShellService.h"
#include "Startup.h"
#include "Unit1.h"
#include "WindowInFolder.h"

namespace {

constexpr int kBlackCell = 40;  // in the colour chooser's basic colours
constexpr int kWhiteCell = 47;
constexpr int kRedText = 9;  // in the font chooser's colour list

// Page lines that differ, by their number counted from 1.
using LineChanges = QMap<int, QByteArray>;

enum class Holds { Text, Nothing, Picture };

void FillClipboard(Holds holds, const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (holds == Holds::Text) {
    clipboard->setText(text);
  } else if (holds == Holds::Nothing) {
    clipboard->clear();
  } else {
    auto* picture = new QMimeData;
    picture->setImageData(QImage(4, 4, QImage::Format_RGB32));
    clipboard->setMimeData(picture);
  }
}

bool ClipboardIsEmpty() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return !data || data->formats().isEmpty();
}

// A page file's lines without their CR LF; a line without it is kept as it is, to show.
QList<QByteArray> ReadLines(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) return {"(no page)"};
  QList<QByteArray> lines = file.readAll().split('\n');
  if (lines.last().isEmpty()) lines.removeLast();
  for (QByteArray& line : lines)
    if (line.endsWith('\r')) line.chop(1);
  return lines;
}

QList<QByteArray> DefaultPage() {
  return ReadLines(QStringLiteral(SHEETLOOM_FIXTURES "/default-page.htm"));
}

QList<QByteArray> Changed(QList<QByteArray> page, const LineChanges& changes) {
  for (auto line = changes.begin(); line != changes.end(); ++line) page[line.key() - 1] = *line;
  return page;
}

// The lines of the three rules that carry the editor font; without a face, only the colour and
// size lines.
LineChanges FontLines(const QByteArray& color, int points, const QByteArray& face = {}) {
  const QByteArray size = ";font-size:" + QByteArray::number(points) + "pt;";
  LineChanges lines = {{11, "body{color:" + color + size},
                       {22, "table{color:" + color + size},
                       {25, "color:" + color + size}};
  if (!face.isEmpty()) {
    lines[12] = "line-height:160%;font-family:" + face + ";";
    lines[23] = "line-height:160%;font-family:" + face + ";}";
    lines[26] = "line-height:160%;font-family:" + face + ";}";
  }
  return lines;
}

// What the user does in the font chooser; untouched parts stay as the chooser shows them.
struct FontAnswer {
  QString face;
  int points = 0;
  int style = -1;
  int colorRow = -1;
  bool confirm = true;
};

}  // namespace

Q_DECLARE_METATYPE(Holds)
Q_DECLARE_METATYPE(TFailingClipboard::Step)
Q_DECLARE_METATYPE(FontAnswer)

// The paste label, the image buttons and the two choosers, as the main window uses them: what
// reaches the editor, the clipboard, the error box and the next page.
class TestComposeCommands : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    ConfigureApplication();
    palette_ = QApplication::palette();
    QVERIFY(QFontDatabase::families().contains(QStringLiteral("IPAPGothic")));
  }

  void init() {
    clipboard_.FailAt = TFailingClipboard::Step::None;
    QGuiApplication::clipboard()->clear();
    errors_.messages.clear();
    TApplication::Instance().SetErrorDisplay(&errors_);
    window_.Open(shell_, clipboard_);
    form_ = window_.Form();
    memo_ = window_.Memo();
    window_.Show();
  }

  void cleanup() {
    window_.Close();
    TApplication::Instance().SetErrorDisplay(nullptr);
    QApplication::setPalette(palette_);
    // Only a test that expects an error box shows one.
    QVERIFY2(errors_.messages.isEmpty(), qPrintable(errors_.messages.join(u'\n')));
  }

  void paste_data() {
    QTest::addColumn<Holds>("holds");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("selected");
    const struct {
      const char* name;
      Holds holds;
      QString text;
    } clipboards[] = {
        {"plain text", Holds::Text, QStringLiteral("Hello, world")},
        {"Japanese text over two lines", Holds::Text, QStringLiteral("日本語の文章\n二行目")},
        {"markup", Holds::Text, QStringLiteral("<a href=\"x.htm\">リンク</a> &amp; 'q'")},
        {"an empty clipboard", Holds::Nothing, QString()},
        {"a picture only", Holds::Picture, QString()},
    };
    for (const bool selected : {false, true})
      for (const auto& clipboard : clipboards)
        QTest::addRow("%s, %s", clipboard.name, selected ? "over a selection" : "at the caret")
            << clipboard.holds << clipboard.text << selected;
  }
  // The editor holds "abcd|ef", or "ab[cd]ef" with "cd" selected.
  void paste() {
    QFETCH(Holds, holds);
    QFETCH(QString, text);
    QFETCH(bool, selected);
    SelectInTyped(selected);
    const QTextCursor before = memo_->textCursor();
    FillClipboard(holds, text);

    QTest::mouseClick(Label7(), Qt::LeftButton);
    if (holds != Holds::Text) {
      QCOMPARE(memo_->toPlainText(), QStringLiteral("abcdef"));
      QCOMPARE(memo_->textCursor(), before);
      return;
    }
    const QString start = selected ? QStringLiteral("ab") : QStringLiteral("abcd");
    QCOMPARE(memo_->toPlainText(), start + text + QStringLiteral("ef"));
    QCOMPARE(memo_->textCursor().position(), start.size() + text.size());
    QVERIFY(!memo_->textCursor().hasSelection());
    QCOMPARE(QGuiApplication::clipboard()->text(), text);  // pasting leaves it there
  }

  // A double click on the label is one click: the text goes in once.
  void doubleClickPastesOnce() {
    SelectInTyped(false);
    FillClipboard(Holds::Text, QStringLiteral("x"));
    QTest::mouseDClick(form_->windowHandle(), Qt::LeftButton, {},
                       Label7()->mapTo(form_, Label7()->rect().center()));
    QCOMPARE(memo_->toPlainText(), QStringLiteral("abcdxef"));
  }

  void imageTag_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QString>("tag");
    const struct {
      const char* button;
      const char* tag;  // NAME stands for the image box's text
    } buttons[] = {
        {"ToolButton15", R"(<img src="NAME" align="left" hspace="10" alt="">)"},
        {"ToolButton16", R"(<div align="center"><img src="NAME" vspace="10" alt=""></div>)"},
        {"ToolButton17", R"(<img src="NAME" align="right" hspace="10" alt="">)"},
    };
    const struct {
      const char* name;
      QString text;
      bool selected;
    } names[] = {
        {"photo.jpg", QStringLiteral("photo.jpg"), false},
        {"empty name", QString(), false},
        {"markup and quotes", QStringLiteral(R"(a"b" <i>&x.jpg)"), false},
        {"over a selection", QStringLiteral("photo.jpg"), true},
    };
    for (const auto& button : buttons)
      for (const auto& name : names)
        QTest::addRow("%s, %s", button.button, name.name)
            << button.button << name.text << name.selected
            << QString::fromUtf8(button.tag).replace(QStringLiteral("NAME"), name.text);
  }
  // The tag goes in at the caret like a paste, and whatever the clipboard held is gone.
  void imageTag() {
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(bool, selected);
    QFETCH(QString, tag);
    QTest::keyClicks(Edit4(), name);
    SelectInTyped(selected);
    QGuiApplication::clipboard()->setText(QStringLiteral("held before"));

    QTest::mouseClick(Button(button), Qt::LeftButton);
    const QString start = selected ? QStringLiteral("ab") : QStringLiteral("abcd");
    const QString after = start + tag + QStringLiteral("ef");
    QCOMPARE(memo_->toPlainText(), after);
    QCOMPARE(memo_->textCursor().position(), start.size() + tag.size());
    QVERIFY(!memo_->textCursor().hasSelection());
    QVERIFY(ClipboardIsEmpty());

    QTest::mouseClick(Label7(), Qt::LeftButton);
    QCOMPARE(memo_->toPlainText(), after);
  }

  void clipboardFailure_data() {
    QTest::addColumn<TFailingClipboard::Step>("failAt");
    QTest::addColumn<QString>("editorAfter");
    QTest::addColumn<QString>("clipboardAfter");
    const QString tag = QStringLiteral(R"(<img src="photo.jpg" align="left" hspace="10" alt="">)");
    QTest::newRow("putting the tag on it")
        << TFailingClipboard::Step::SetText << QStringLiteral("abcdef") << QStringLiteral("held");
    QTest::newRow("emptying it") << TFailingClipboard::Step::Clear
                                 << QStringLiteral("ab") + tag + QStringLiteral("ef") << tag;
  }
  // Another program holds the clipboard: the error box says so, over what was done until then.
  void clipboardFailure() {
    QFETCH(TFailingClipboard::Step, failAt);
    QFETCH(QString, editorAfter);
    QFETCH(QString, clipboardAfter);
    TApplication::Instance().SetErrorDisplay(nullptr);
    QTest::keyClicks(Edit4(), QStringLiteral("photo.jpg"));
    SelectInTyped(true);
    QGuiApplication::clipboard()->setText(QStringLiteral("held"));
    clipboard_.FailAt = failAt;

    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenShown([&](QDialog* shown) {
      auto* box = qobject_cast<QMessageBox*>(shown);
      QVERIFY(box);
      caption = box->windowTitle();
      icon = box->icon();
      text = box->text();
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    QTest::mouseClick(Button("ToolButton15"), Qt::LeftButton);
    QCOMPARE(caption, QStringLiteral("Sheetloom"));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(text, QStringLiteral("クリップボードを開くことができません."));
    QCOMPARE(memo_->toPlainText(), editorAfter);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboardAfter);
  }

  // Red text first, so that the page shows which of the two colours each line carries.
  void backgroundColor() {
    WhenShown([](QDialog* shown) {
      ChooseItem(Part<QComboBox>(shown, "ColorBox"), kRedText);
      Click(shown, "OkButton");
    });
    QTest::mouseClick(Button("ToolButton8"), Qt::LeftButton);
    const QList<QByteArray> redText = Changed(DefaultPage(), FontLines("#FF0000", 12));
    QCOMPARE(Preview(), redText);

    const QPalette initial = memo_->palette();
    WhenShown([](QDialog* shown) {
      ClickCell(shown, "BasicColors", kBlackCell);
      Click(shown, "CancelButton");
    });
    QTest::mouseClick(Button("ToolButton5"), Qt::LeftButton);
    QCOMPARE(memo_->palette(), initial);
    QCOMPARE(Preview(), redText);

    WhenShown([](QDialog* shown) {
      ClickCell(shown, "BasicColors", kBlackCell);
      Click(shown, "OkButton");
    });
    QTest::mouseClick(Button("ToolButton5"), Qt::LeftButton);
    QCOMPARE(memo_->palette().color(QPalette::Base), QColor(Qt::black));
    QCOMPARE(memo_->viewport()->grab().toImage().pixelColor(memo_->viewport()->rect().center()),
             QColor(Qt::black));
    const QList<QByteArray> black = Changed(
        redText, {{13, "background-color:#000000;"}, {19, "scrollbar-face-color:#000000;"}});
    QCOMPARE(Preview(), black);

    // The chooser opens on the colour last confirmed in it.
    WhenShown([](QDialog* shown) {
      QCOMPARE(Part<TColorWell>(shown, "BasicColors")->Selected(), kBlackCell);
      ClickCell(shown, "BasicColors", kWhiteCell);
      Click(shown, "CancelButton");
    });
    QTest::mouseClick(Button("ToolButton5"), Qt::LeftButton);
    QCOMPARE(memo_->palette().color(QPalette::Base), QColor(Qt::black));
    QCOMPARE(Preview(), black);
  }

  // After each answer the window-text colour changes: a font that stands for it shows it in the
  // editor, and the page takes it as it is when the page is written.
  void font_data() {
    QTest::addColumn<FontAnswer>("answer");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("textColor");
    QTest::addColumn<LineChanges>("changes");
    const QColor windowText(0x12, 0x34, 0x56);
    const QString initialFace = QStringLiteral("ＭＳ ゴシック");
    const LineChanges windowTextLines = FontLines("#123456", 12);

    QTest::newRow("cancel after changing everything")
        << FontAnswer{QStringLiteral("IPAPGothic"), 20, kBold, kRedText, false} << initialFace << 16
        << false << QColor(Qt::black) << LineChanges();
    QTest::newRow("first OK, untouched")
        << FontAnswer{} << initialFace << 16 << false << windowText << windowTextLines;
    // Bold shows in the editor only: the page is that of a regular font.
    QTest::newRow("bold") << FontAnswer{{}, 0, kBold} << initialFace << 16 << true << windowText
                          << windowTextLines;
    QTest::newRow("new face and size")
        << FontAnswer{QStringLiteral("IPAPGothic"), 20} << QStringLiteral("IPAPGothic") << 27
        << false << windowText << FontLines("#123456", 20, "IPAPGothic");
  }
  void font() {
    QFETCH(FontAnswer, answer);
    QFETCH(QString, family);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    QFETCH(QColor, textColor);
    QFETCH(LineChanges, changes);
    const QFont initial = memo_->font();

    WhenShown([answer](QDialog* shown) {
      if (!answer.face.isEmpty()) ClickFace(shown, answer.face);
      if (answer.points) ClickSize(shown, answer.points);
      if (answer.style >= 0) ClickStyle(shown, FontStyle(answer.style));
      if (answer.colorRow >= 0) ChooseItem(Part<QComboBox>(shown, "ColorBox"), answer.colorRow);
      Click(shown, answer.confirm ? "OkButton" : "CancelButton");
    });
    QTest::mouseClick(Button("ToolButton8"), Qt::LeftButton);
    if (!answer.confirm) QCOMPARE(memo_->font(), initial);
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::WindowText, QColor(0x12, 0x34, 0x56));
    QApplication::setPalette(palette);
    QCoreApplication::sendPostedEvents();  // the windows hear of the change

    QCOMPARE(QFontInfo(memo_->font()).family(), QFontInfo(QFont(family)).family());
    QCOMPARE(memo_->font().pixelSize(), pixels);
    QCOMPARE(memo_->font().bold(), bold);
    QCOMPARE(memo_->palette().color(QPalette::Text), textColor);
    QCOMPARE(memo_->palette().color(QPalette::Base), QColor(Qt::white));
    QCOMPARE(Preview(), Changed(DefaultPage(), changes));
  }

 private:
  // Types "abcdef" into the editor and puts the caret before "ef", or selects "cd" from the
  // right.
  void SelectInTyped(bool selected) {
    QTest::keyClicks(memo_, QStringLiteral("abcdef"));
    QTest::keyClick(memo_, Qt::Key_Left);
    QTest::keyClick(memo_, Qt::Key_Left);
    if (!selected) return;
    QTest::keyClick(memo_, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(memo_, Qt::Key_Left, Qt::ShiftModifier);
  }

  // Writes the page with the browser button and reads it back, line by line.
  QList<QByteArray> Preview() {
    QTest::mouseClick(Button("ToolButton2"), Qt::LeftButton);
    return ReadLines(QStringLiteral("untitled.htm"));
  }

  QToolButton* Button(const QString& name) { return form_->findChild<QToolButton*>(name); }
  TClickLabel* Label7() { return form_->findChild<TClickLabel*>("Label7"); }
  QLineEdit* Edit4() { return form_->findChild<QLineEdit*>("Edit4"); }

  QPalette palette_;
  TRecordingShell shell_;
  TFailingClipboard clipboard_;
  TRecordingErrors errors_;
  TWindowInFolder window_;
  TForm1* form_ = nullptr;
  QPlainTextEdit* memo_ = nullptr;
};

QTEST_MAIN(TestComposeCommands)
#include "test_compose_commands.moc"
