#include <QAbstractItemView>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include "Accessibility.h"
#include "ClickLabel.h"
#include "Clipboard.h"
#include "Faces.h"
#include "ShellService.h"
#include "Startup.h"
#include "Unit1.h"

using namespace Qt::Literals::StringLiterals;

namespace {

class NoShell : public TShellService {
 public:
  void ShellExecute(QWidget*, const QString&, const QString&, const QString&, const QString&,
                    int) override {
    QFAIL("nothing is opened here");
  }
};

const QColor kOlive(128, 128, 0);
const QString kWindowFace = QStringLiteral("ＭＳ Ｐゴシック");
const QString kBoxFace = QStringLiteral("MS UI Gothic");

// One control of a toolbar, as the window's layout tables give it. A picture of -1 means none;
// a face left empty means the control shows no text of its own.
struct Control {
  const char* kind;
  const char* name;
  QString caption;
  int width;
  int height;  // 0: the control's own
  bool hand;
  int picture;
  QString face;
  int pixels;
  QColor color;
  Qt::Alignment alignment;
};

Control Label(const char* name, const char* caption, int width, int height, bool hand = false,
              Qt::Alignment horizontal = Qt::AlignLeft) {
  return {hand ? "TClickLabel" : "QLabel",
          name,
          QString::fromUtf8(caption),
          width,
          height,
          hand,
          -1,
          kWindowFace,
          12,
          kOlive,
          horizontal | Qt::AlignVCenter};
}
Control Separator(const char* name) {
  return {"QToolBarSeparator", name, {}, 8, 0, false, -1, {}, 0, {}, {}};
}
Control Button(const char* name, int picture) {
  return {"QToolButton", name, {}, 25, 22, true, picture, {}, 0, {}, {}};
}
Control Edit(const char* name, const char* text, int width, int height, const QString& face,
             int pixels, const QColor& color) {
  return {"TEdit", name, QString::fromUtf8(text), width, height, false, -1, face, pixels,
          color,   {}};
}

const QList<Control> kToolBar1 = {
    Label("Label7", " 貼り付け(V) ", 68, 22, true),
    Separator("ToolButton3"),
    Label("Label3", " ブラウザ ", 52, 22),
    Button("ToolButton2", 1),
    Separator("ToolButton4"),
    Label("Label4", " 背景色 ", 44, 22),
    Button("ToolButton5", 2),
    Separator("ToolButton6"),
    Label("Label9", " フォント ", 46, 22),
    Button("ToolButton8", 0),
    Separator("ToolButton9"),
    Label("Label2", " 文字列の幅 ", 68, 22, false, Qt::AlignHCenter),
    {"QComboBox", "ComboBox1", "650", 59, 21, false, -1, kWindowFace, 13, kOlive, {}},
    Separator("ToolButton14"),
    Label("Label12", " 挿入画像のファイル名を入れ左中右を選択 ", 225, 22, false, Qt::AlignHCenter),
    Button("ToolButton15", 4),
    Button("ToolButton16", 5),
    Button("ToolButton17", 6),
    Edit("Edit4", "", 110, 22, kWindowFace, 12, Qt::black),
    Separator("ToolButton1"),
    Label("Label8", " オンラインヘルプ ", 93, 22, true),
    Separator("ToolButton18"),
};

const QList<Control> kToolBar2 = {
    Label("Label6", " ページタイトル ", 81, 25),
    Edit("Edit1", "タイトル", 371, 0, kBoxFace, 16, kOlive),
    Separator("ToolButton12"),
    Label("Label1", " ファイル名 ", 61, 25),
    Edit("Edit2", "untitled.htm", 110, 0, kBoxFace, 16, kOlive),
    Separator("ToolButton7"),
    Label("Label11", " 背景画像のファイル名 ", 121, 25),
    Edit("Edit3", "", 110, 0, kWindowFace, 12, Qt::black),
    Separator("ToolButton13"),
    Label("Label10", " バージョン情報 ", 85, 25, true),
    Separator("ToolButton10"),
};

// The text a control shows, as plain text.
QString Shown(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    if (label->textFormat() != Qt::RichText) return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
  }
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  if (auto* box = qobject_cast<QComboBox*>(widget)) return box->currentText();
  return {};
}

// The installed face that a font draws in: a control's font names it directly, where the
// window's Windows face reaches it through its substitutes.
QString DrawnFace(const QFont& font) { return QFontInfo(font).family(); }

// What a label's caption takes in its font, margins included: the width it is given where that
// is less.
int CaptionNeeds(const QLabel* label) {
  const QMargins margins = label->contentsMargins();
  return label->fontMetrics().horizontalAdvance(label->text()) + margins.left() + margins.right() +
         2 * label->margin();
}

int ExpectedWidth(QWidget* w, const Control& c) {
  auto* label = qobject_cast<QLabel*>(w);
  return label ? qMax(c.width, CaptionNeeds(label)) : c.width;
}

// The pixels of a widget's picture that its text colour has inked, and the rightmost column
// that holds any: a caption cut by its label's edge reaches the last column, or loses ink.
struct Ink {
  int pixels = 0;
  int right = -1;
};
Ink InkOf(const QImage& image, const QColor& text) {
  const QColor background = image.pixelColor(0, 0);
  const auto near = [](const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
  };
  Ink ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (near(pixel, text) < near(pixel, background)) {
        ++ink.pixels;
        ink.right = qMax(ink.right, x);
      }
    }
  return ink;
}

// The labels of both toolbars with the widths given for them.
QList<std::pair<QString, int>> CaptionLabels() {
  QList<std::pair<QString, int>> labels;
  for (const QList<Control>* bar : {&kToolBar1, &kToolBar2})
    for (const Control& c : *bar)
      if (!qstrcmp(c.kind, "QLabel") || !qstrcmp(c.kind, "TClickLabel"))
        labels.append({QString::fromLatin1(c.name), c.width});
  return labels;
}

QString FocusedName() {
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
    if (!w->objectName().isEmpty()) return w->objectName();
  return {};
}

}  // namespace

Q_DECLARE_METATYPE(Control)
Q_DECLARE_METATYPE(QList<Control>)

class TestMainWindow : public QObject {
  Q_OBJECT

 private slots:
  // A run may be given the one Japanese family the system shows it (FONTCONFIG_FILE): the
  // window's face must then draw in that family, and where it is not installed the run is
  // skipped.
  void initTestCase() {
    ConfigureApplication();
    const QString family = qEnvironmentVariable("SHEETLOOM_JAPANESE_FAMILY");
    if (family.isEmpty()) return;
    if (!QFontDatabase::families().contains(family))
      QSKIP(qPrintable(family + u" is not installed (Debian: "_s +
                       qEnvironmentVariable("SHEETLOOM_FONT_PACKAGE") + u')'));
    QCOMPARE(QFontInfo(PixelFont(kWindowFace, 12)).family(), family);
    QCOMPARE(QFontInfo(PixelFont(kBoxFace, 16)).family(), family);
  }

  void init() {
    form_ = std::make_unique<TForm1>(shell_, clipboard_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() { form_.reset(); }

  void window() {
    QCOMPARE(form_->windowTitle(), QStringLiteral("Sheetloom"));
    QCOMPARE(form_->windowState(), Qt::WindowMaximized);
    QCOMPARE(form_->normalGeometry(), QRect(441, 310, 1016, 664));
    QCOMPARE(DrawnFace(form_->font()), DrawnFace(QFont(kWindowFace)));
    QCOMPARE(form_->font().pixelSize(), 12);
    QCOMPARE(form_->backgroundRole(), QPalette::Button);
    form_->TakeIcon();
    QVERIFY(form_->windowIcon().availableSizes().contains(QSize(32, 32)));

    auto* bar1 = form_->findChild<QToolBar*>("ToolBar1");
    auto* bar2 = form_->findChild<QToolBar*>("ToolBar2");
    QVERIFY(bar1 && bar2);
    QCOMPARE(form_->toolBarArea(bar1), Qt::TopToolBarArea);
    QVERIFY(form_->toolBarBreak(bar2));
    for (QToolBar* bar : {bar1, bar2}) {
      QVERIFY(!bar->isMovable());
      QCOMPARE(bar->iconSize(), QSize(16, 16));
    }
    QCOMPARE(bar1->geometry(), QRect(0, 0, form_->width(), 24));
    QCOMPARE(bar2->geometry(), QRect(0, 24, form_->width(), 26));

    // Seven 16 x 16 pictures with transparent corners.
    QCOMPARE(form_->Pictures().size(), 7);
    for (const QIcon& picture : form_->Pictures()) {
      QCOMPARE(picture.availableSizes(), QList<QSize>{QSize(16, 16)});
      QCOMPARE(qAlpha(picture.pixmap(16, 16).toImage().pixel(0, 0)), 0);
    }
  }

  // Every control of both toolbars, in order, side by side from the left edge.
  void toolBars_data() {
    QTest::addColumn<QString>("bar");
    QTest::addColumn<QList<Control>>("controls");
    QTest::newRow("ToolBar1") << "ToolBar1" << kToolBar1;
    QTest::newRow("ToolBar2") << "ToolBar2" << kToolBar2;
  }
  void toolBars() {
    QFETCH(QString, bar);
    QFETCH(QList<Control>, controls);
    auto* toolBar = form_->findChild<QToolBar*>(bar);
    const QList<QAction*> actions = toolBar->actions();
    QCOMPARE(actions.size(), controls.size());
    int x = 0;
    for (int i = 0; i < controls.size(); ++i) {
      const Control& c = controls[i];
      QWidget* w = toolBar->widgetForAction(actions[i]);
      const QByteArray where = QByteArray(c.name) + " at " + QByteArray::number(i);
      QVERIFY2(w, where);
      QCOMPARE(w->objectName(), QString::fromLatin1(c.name));
      QCOMPARE(w->metaObject()->className(), c.kind);
      QCOMPARE(Shown(w), c.caption);
      QCOMPARE(w->width(), ExpectedWidth(w, c));
      if (c.height) QCOMPARE(w->height(), c.height);
      QCOMPARE(w->x(), x);
      x += w->width();
      QVERIFY2((w->cursor().shape() == Qt::PointingHandCursor) == c.hand, where);
      QVERIFY2(w->toolTip().isEmpty(), where);
      if (c.picture >= 0) {
        QCOMPARE(static_cast<QToolButton*>(w)->icon().cacheKey(),
                 form_->Pictures()[c.picture].cacheKey());
        QVERIFY(static_cast<QToolButton*>(w)->autoRaise());
      }
      if (!c.face.isEmpty()) {
        QCOMPARE(DrawnFace(w->font()), DrawnFace(QFont(c.face)));
        QCOMPARE(w->font().pixelSize(), c.pixels);
        const bool label = qobject_cast<QLabel*>(w);
        QCOMPARE(w->palette().color(label ? QPalette::WindowText : QPalette::Text), c.color);
      }
      if (auto* label = qobject_cast<QLabel*>(w)) {
        QCOMPARE(label->alignment(), c.alignment);
        // The caption fits its width in the substituted Japanese face.
        QVERIFY2(label->sizeHint().width() <= label->width(), where);
      }
    }
  }

  // In whatever face the system draws the window's face in, at any screen scale, a label keeps
  // the width given for its caption where the caption fits it, and grows just enough where it
  // does not: every caption shows whole, drawn as it is with room to spare.
  void captionsShowWhole_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("given");
    for (const auto& [name, width] : CaptionLabels())
      QTest::newRow(qPrintable(name)) << name << width;
  }
  void captionsShowWhole() {
    QFETCH(QString, name);
    QFETCH(int, given);
    auto* label = form_->findChild<QLabel*>(name);
    QVERIFY(label);
    const int needs = CaptionNeeds(label);
    qInfo("%s: %d pixels needed, %d given, %d shown (%s, scale %g)", qPrintable(name), needs, given,
          label->width(), qPrintable(QFontInfo(label->font()).family()),
          label->devicePixelRatioF());

    QLabel free(label->text());
    free.setFont(label->font());
    free.setPalette(label->palette());
    free.setAlignment(label->alignment());
    free.setFixedSize(label->width() + 200, label->height());
    const QColor text = label->palette().color(label->foregroundRole());
    const Ink shown = InkOf(label->grab().toImage(), text);
    const Ink whole = InkOf(free.grab().toImage(), text);
    QVERIFY(whole.pixels > 0);
    // The caption ends in a space: its ink stops short of the label's edge.
    const int lastColumn = qRound(label->width() * label->devicePixelRatioF()) - 1;
    QVERIFY2(shown.right < lastColumn,
             qPrintable(u"ink up to the edge, column %1"_s.arg(shown.right)));
    // The paste label's underline adds ink; none is missing.
    QVERIFY2(shown.pixels >= whole.pixels * 97 / 100,
             qPrintable(u"%1 of %2 pixels inked"_s.arg(shown.pixels).arg(whole.pixels)));
    QCOMPARE(label->width(), qMax(given, needs));
    QVERIFY(label->contentsRect().width() >= needs);
  }

  // Every control of both toolbars shows, none behind a toolbar's extension button, and the
  // window fits the screen, maximized and restored. Where the toolbar is short of room, the
  // boxes give up width, each down to half its own.
  void everyControlOnScreen_data() {
    QTest::addColumn<bool>("maximized");
    QTest::newRow("maximized") << true;
    QTest::newRow("restored") << false;
  }
  void everyControlOnScreen() {
    QFETCH(bool, maximized);
    if (!maximized) {
      form_->showNormal();
      QTRY_VERIFY(!form_->isMaximized());
    }
    const QRect room = form_->screen()->availableGeometry();
    QTRY_VERIFY(room.contains(form_->geometry()));
    for (const auto& [bar, controls] :
         {std::pair{u"ToolBar1"_s, kToolBar1}, std::pair{u"ToolBar2"_s, kToolBar2}}) {
      auto* toolBar = form_->findChild<QToolBar*>(bar);
      QVERIFY(form_->rect().contains(toolBar->geometry()));
      for (QToolButton* button : toolBar->findChildren<QToolButton*>())
        QVERIFY2(!IsToolBarExtension(button) || button->isHidden(), qPrintable(bar));
      const QList<QAction*> actions = toolBar->actions();
      int right = 0;
      for (int i = 0; i < actions.size(); ++i) {
        QWidget* w = toolBar->widgetForAction(actions[i]);
        const Control& c = controls[i];
        const QByteArray where = QByteArray(c.name) + " at " + QByteArray::number(w->x()) + ", " +
                                 QByteArray::number(w->width()) + " wide";
        // The trailing separator is Qt's to hide.
        if (i == actions.size() - 1 && !qstrcmp(c.kind, "QToolBarSeparator")) continue;
        QVERIFY2(w->isVisible(), where);
        QVERIFY2(toolBar->rect().contains(w->geometry()), where);
        QVERIFY2(w->x() >= right, where);
        right = w->geometry().right() + 1;
        if (qobject_cast<QLineEdit*>(w)) {
          QVERIFY2(w->width() >= c.width / 2 && w->width() <= c.width, where);
          if (w->width() < c.width) qInfo("%s: %d of %d wide", c.name, w->width(), c.width);
        } else
          QCOMPARE(w->width(), ExpectedWidth(w, c));
      }
    }
  }

  // Drawn beside the same caption without its mark, the label differs under the V alone.
  void pasteLabelUnderlinesItsLetter() {
    auto* label = form_->findChild<QLabel*>("Label7");
    QCOMPARE(label->text(), QStringLiteral(" 貼り付け(V) "));
    QVERIFY(label->buddy() == nullptr);  // no keyboard shortcut
    QLabel plain(label->text());
    plain.setFont(label->font());
    plain.setPalette(label->palette());
    plain.setAlignment(label->alignment());
    plain.setFixedSize(label->size());
    const QImage marked = label->grab().toImage();
    const QImage unmarked = plain.grab().toImage();
    QCOMPARE(marked.size(), unmarked.size());
    const QFontMetrics metrics(label->font());
    const int left = metrics.horizontalAdvance(QStringLiteral(" 貼り付け("));
    const int right = left + metrics.horizontalAdvance(u'V');
    int differing = 0;
    for (int y = 0; y < marked.height(); ++y)
      for (int x = 0; x < marked.width(); ++x) {
        if (marked.pixel(x, y) == unmarked.pixel(x, y)) continue;
        ++differing;
        QVERIFY2(x >= left - 1 && x <= right && y > marked.height() / 2,
                 qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
      }
    QVERIFY(differing >= metrics.horizontalAdvance(u'V') / 2);
  }

  void editor() {
    auto* memo = form_->findChild<QPlainTextEdit*>("Memo1");
    QVERIFY(memo);
    QCOMPARE(form_->centralWidget(), memo);
    // The Windows face is drawn by its installed substitute, which the editor names directly.
    QCOMPARE(memo->font().family(), DrawnFace(QFont(QStringLiteral("ＭＳ ゴシック"))));
    QCOMPARE(memo->font().pixelSize(), 16);
    QCOMPARE(memo->palette().color(QPalette::Base), QColor(Qt::white));
    QCOMPARE(memo->palette().color(QPalette::Text), QColor(Qt::black));
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(memo->document()->isEmpty());
    QVERIFY(!memo->isReadOnly());

    // Enter starts a new line.
    QTest::keyClicks(memo, "ab");
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "c");
    QCOMPARE(memo->document()->blockCount(), 2);
    QCOMPARE(memo->document()->lastBlock().text(), QStringLiteral("c"));
  }

  // Tab walks the boxes and the editor, and never types a tab into the editor.
  void focusOrder() {
    // Restored, the window is wide enough for every control of the toolbars to show.
    form_->showNormal();
    QTRY_COMPARE(form_->size(), QSize(1016, 664));
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QCOMPARE(FocusedName(), QStringLiteral("ComboBox1"));
    QStringList visited;
    for (int i = 0; i < 6; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited << FocusedName();
    }
    QCOMPARE(visited, QStringList({"Edit4", "Memo1", "Edit1", "Edit2", "Edit3", "ComboBox1"}));
    QVERIFY(form_->findChild<QPlainTextEdit*>("Memo1")->document()->isEmpty());
  }

  void widthBox() {
    auto* box = form_->findChild<QComboBox*>("ComboBox1");
    QVERIFY(box->isEditable());
    QCOMPARE(box->currentText(), QStringLiteral("650"));
    QCOMPARE(box->findText("650"), -1);
    QStringList entries;
    for (int i = 0; i < box->count(); ++i) entries << box->itemText(i);
    QCOMPARE(entries, QStringList({"600px", "700px", "800px", "70%", "80%", "90%"}));
    QCOMPARE(box->view()->sizeHintForRow(0), 13);

    // Choosing an entry in the list replaces the text.
    box->showPopup();
    QAbstractItemView* list = box->view();
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    const QRect entry = list->visualRect(box->model()->index(3, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry.center());
    QTRY_VERIFY(!list->isVisible());
    QCOMPARE(box->currentText(), QStringLiteral("70%"));

    // Typed text is taken as it is, even where it begins like an entry, and never joins the
    // list.
    form_->activateWindow();
    for (const QString& typed : {QStringLiteral(" 12em <x>&"), QStringLiteral("80"),
                                 QStringLiteral("7"), QStringLiteral("600")}) {
      box->setFocus();
      QTRY_VERIFY(box->lineEdit()->hasFocus());  // as when the user types in it
      box->lineEdit()->selectAll();
      QTest::keyClicks(box->lineEdit(), typed);
      QTest::keyClick(box->lineEdit(), Qt::Key_Tab);
      QCOMPARE(box->currentText(), typed);
      QCOMPARE(box->count(), 6);
    }
  }

  void editorTakesTheRoomLeft_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("restored") << QSize(1016, 664);
    QTest::newRow("small") << QSize(400, 200);
    QTest::newRow("large") << QSize(1200, 1000);
  }
  void editorTakesTheRoomLeft() {
    QFETCH(QSize, size);
    form_->showNormal();
    form_->resize(size);
    QTRY_COMPARE(form_->size(), size);
    auto* memo = form_->findChild<QPlainTextEdit*>("Memo1");
    QTRY_COMPARE(memo->geometry(), QRect(0, 50, size.width(), size.height() - 50));
    QCOMPARE(form_->findChild<QToolBar*>("ToolBar1")->geometry(), QRect(0, 0, size.width(), 24));
    QCOMPARE(form_->findChild<QToolBar*>("ToolBar2")->geometry(), QRect(0, 24, size.width(), 26));
  }

  // Closing the main window, text and all, ends the event loop at once with 0: no question.
  void closingEndsTheProgram() {
    QTest::keyClicks(form_->findChild<QPlainTextEdit*>("Memo1"), "unsaved text");
    QTimer::singleShot(0, form_.get(), [this] { form_->windowHandle()->close(); });
    // Only a guard against hanging: a question box would keep the loop running.
    QTimer hang;
    hang.setSingleShot(true);
    connect(&hang, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    hang.start(10000);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!form_->isVisible());
  }

 private:
  NoShell shell_;
  TQtClipboard clipboard_;
  std::unique_ptr<TForm1> form_;
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
