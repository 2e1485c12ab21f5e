#include <QAbstractItemView>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include "ClickLabel.h"
#include "Clipboard.h"
#include "ShellService.h"
#include "Startup.h"
#include "Unit1.h"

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
  void initTestCase() { ConfigureApplication(); }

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
      QCOMPARE(w->width(), c.width);
      if (c.height) QCOMPARE(w->height(), c.height);
      QCOMPARE(w->x(), x);
      x += c.width;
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
        QVERIFY2(label->sizeHint().width() <= c.width, where);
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
