#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtTest>
#include <cmath>

#include "Accessibility.h"
#include "Addresses.h"
#include "Clipboard.h"
#include "Contrast.h"
#include "HelpPage.h"
#include "Recorders.h"
#include "Startup.h"
#include "Unit1.h"
#include "Unit2.h"

namespace {

const QColor kOlive(128, 128, 0);
const QColor kMaroon(128, 0, 0);
const QColor kGreen(0, 128, 0);

// A control by its name; "ComboBox1.text" is the width box's text field, "AboutBox.X" a control
// of the about box.
QWidget* Find(QWidget& form, QWidget& about, const QString& path) {
  QWidget* control = nullptr;
  if (path.startsWith(u"AboutBox.")) {
    control = about.findChild<QWidget*>(path.mid(9));
  } else if (path == u"ComboBox1.text") {
    control = form.findChild<QComboBox*>(QStringLiteral("ComboBox1"))->lineEdit();
  } else {
    control = form.findChild<QWidget*>(path);
  }
  if (!control) qFatal("no control %s", qPrintable(path));
  return control;
}

QAccessibleInterface* Accessible(QWidget* control) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
  if (!face) qFatal("no accessible interface for %s", qPrintable(control->objectName()));
  return face;
}

bool HasPress(QAccessibleInterface* face) {
  return face->actionInterface() &&
         face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction());
}

void Press(QWidget* control) {
  Accessible(control)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// The colour a control's text is drawn on, as it shows: the commonest colour in its place on
// the window's picture.
QColor Background(QWidget* control) {
  QWidget* window = control->window();
  const QImage shot = window->grab().toImage();
  const QRect place(control->mapTo(window, QPoint()), control->size());
  QHash<QRgb, int> counts;
  for (int y = place.top(); y <= place.bottom(); ++y)
    for (int x = place.left(); x <= place.right(); ++x) ++counts[shot.pixel(x, y)];
  QRgb commonest = 0;
  int most = 0;
  for (auto i = counts.cbegin(); i != counts.cend(); ++i)
    if (i.value() > most) most = i.value(), commonest = i.key();
  return QColor(commonest);
}

QPalette DarkPalette() {
  QPalette dark(QColor(53, 53, 53));  // the button face; the rest follows from it
  dark.setColor(QPalette::Window, QColor(53, 53, 53));
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::Base, QColor(42, 42, 42));
  dark.setColor(QPalette::Text, Qt::white);
  dark.setColor(QPalette::ButtonText, Qt::white);
  return dark;
}

}  // namespace

class TestAccessibility : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { ConfigureApplication(); }

  void init() {
    form_ = std::make_unique<TForm1>(shell_, clipboard_);
    about_ = std::make_unique<TAboutBox>(shell_);
    form_->SetAboutBox(about_.get());
    form_->showNormal();
    form_->resize(1016, 664);  // room for every control of the toolbars
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    shell_.calls.clear();
  }
  void cleanup() {
    about_.reset();
    form_.reset();
  }

  // Each control's role and spoken name, the label it is tied to, and whether it can be
  // pressed.
  void controls_data() {
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("press");
    const auto row = [](const char* control, QAccessible::Role role, const char* name,
                        const char* label = "", bool press = false) {
      QTest::newRow(control) << int(role) << QString::fromUtf8(name) << QString::fromUtf8(label)
                             << press;
    };
    const auto button = QAccessible::PushButton;
    const auto text = QAccessible::EditableText;
    row("Label7", button, "貼り付け", "", true);
    row("ToolButton2", button, "ブラウザで表示", "Label3", true);
    row("ToolButton5", button, "背景色", "Label4", true);
    row("ToolButton8", button, "フォント", "Label9", true);
    // On Linux Qt takes an editable drop-down's name from its text; the label is tied to it.
    row("ComboBox1", QAccessible::ComboBox, "650", "Label2", true);
    row("ComboBox1.text", text, "文字列の幅");
    row("ToolButton15", button, "画像を左に挿入", "", true);
    row("ToolButton16", button, "画像を中央に挿入", "", true);
    row("ToolButton17", button, "画像を右に挿入", "", true);
    row("Edit4", text, "挿入画像のファイル名", "Label12");
    row("Label8", button, "オンラインヘルプ", "", true);
    row("Edit1", text, "ページタイトル", "Label6");
    row("Edit2", text, "ファイル名", "Label1");
    row("Edit3", text, "背景画像のファイル名", "Label11");
    row("Label10", button, "バージョン情報", "", true);
    row("Memo1", text, "ページの本文");
    row("AboutBox.Label1", QAccessible::Link, SHEETLOOM_HOME_PAGE_ADDRESS, "", true);
    row("AboutBox.OKButton", button, "OK", "", true);
  }
  void controls() {
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(QString, label);
    QFETCH(bool, press);
    QWidget* control = Find(*form_, *about_, QString::fromLatin1(QTest::currentDataTag()));
    QAccessibleInterface* face = Accessible(control);
    QCOMPARE(int(face->role()), role);
    QCOMPARE(face->text(QAccessible::Name), name);
    QCOMPARE(HasPress(face), press);
    QStringList labels;
    for (const auto& [other, relation] : face->relations(QAccessible::Label))
      labels << other->object()->objectName();
    QCOMPARE(labels, label.isEmpty() ? QStringList() : QStringList(label));
    // A name is not a hint, and a tied label makes no shortcut.
    QVERIFY(control->toolTip().isEmpty());
    QVERIFY(face->text(QAccessible::Description).isEmpty());
    if (!label.isEmpty()) QVERIFY(form_->findChild<QLabel*>(label)->text().indexOf(u'&') < 0);
  }

  // Pressing a clickable label through the screen reader runs its command, after the call has
  // returned: a modal box must not hold the screen reader's call.
  void pressRunsTheCommand() {
    Press(form_->findChild<QWidget*>("Label8"));
    QVERIFY(shell_.calls.isEmpty());
    QTRY_COMPARE(shell_.calls.size(), 1);
    QCOMPARE(shell_.calls[0].target, OnlineHelpAddress());

    // The version-information label opens the box modally; inside it, the link is pressed.
    bool pressedInBox = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
      if (QApplication::activeModalWidget() != about_.get()) return;
      poll.stop();
      Press(about_->findChild<QWidget*>("Label1"));
      pressedInBox = QTest::qWaitFor([&] { return shell_.calls.size() == 2; });
      about_->accept();
    });
    poll.start(10);
    Press(form_->findChild<QWidget*>("Label10"));
    QVERIFY(!about_->isVisible());
    QTRY_VERIFY(pressedInBox);
    QCOMPARE(shell_.calls[1].target, QStringLiteral(SHEETLOOM_HOME_PAGE_ADDRESS));
    QCOMPARE(shell_.calls[1].owner, about_.get());
    QTRY_VERIFY(!about_->isVisible());
  }

  // A toolbar's overflow button is heard only when it shows, and then by a name.
  void overflowButton() {
    const auto overflow = [this](const char* bar) -> QAccessibleInterface* {
      QAccessibleInterface* face = Accessible(form_->findChild<QToolBar*>(bar));
      QAccessibleInterface* found = nullptr;
      for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface* child = face->child(i);
        if (!child || face->indexOfChild(child) != i) qFatal("the toolbar's children disagree");
        if (IsToolBarExtension(child->object())) found = child;
      }
      return found;
    };
    QVERIFY(!overflow("ToolBar1"));
    QVERIFY(!overflow("ToolBar2"));
    form_->resize(400, 300);
    QTRY_VERIFY(overflow("ToolBar1"));
    QAccessibleInterface* button = overflow("ToolBar1");
    QVERIFY(!button->state().invisible);
    QCOMPARE(button->text(QAccessible::Name), QStringLiteral("ツールバーの続き"));
  }

  // Alt with a key types nothing in any box; the key itself still types, and so does AltGr,
  // which some keyboards send as Ctrl+Alt.
  void altTypesNothing_data() {
    QTest::addColumn<QString>("box");
    for (const char* box : {"Edit1", "Edit2", "Edit3", "Edit4", "ComboBox1.text", "Memo1"})
      QTest::newRow(box) << QString::fromLatin1(box);
  }
  void altTypesNothing() {
    QFETCH(QString, box);
    QWidget* control = Find(*form_, *about_, box);
    const auto text = [control] {
      if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
      return static_cast<QPlainTextEdit*>(control)->toPlainText();
    };
    form_->activateWindow();
    control->setFocus();
    QTRY_VERIFY(control->hasFocus());
    const QString before = text();
    QTest::keyClick(control, Qt::Key_V, Qt::AltModifier);
    QTest::keyClick(control, Qt::Key_V, Qt::AltModifier | Qt::ShiftModifier);
    QTest::keyClick(control, Qt::Key_1, Qt::AltModifier);
    QTest::keyClick(control, Qt::Key_Space, Qt::AltModifier);
    QCOMPARE(text(), before);
    QTest::keyClick(control, Qt::Key_V);
    QCOMPARE(text(), before + u'v');
    QTest::sendKeyEvent(QTest::Click, control, Qt::Key_At, QStringLiteral("@"),
                        Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(text(), before + QStringLiteral("v@"));
  }

  // A window's mnemonic still works from a box, and types nothing there.
  void mnemonicsStillWork() {
    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* button = new QPushButton(QStringLiteral("&Go"), &window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    layout->addWidget(button);
    QSignalSpy clicks(button, &QPushButton::clicked);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_G, Qt::AltModifier);
    QTRY_COMPARE(clicks.count(), 1);
    QCOMPARE(edit->text(), QString());
  }

  // The fixed text colours keep at least the contrast they have in a light theme, under a
  // dark desktop palette, whether the windows were made before it came or after; the editor
  // keeps its own colours.
  void darkDesktop() {
    const QPalette desktop = QApplication::palette();
    const QStringList texts = {"Label7",
                               "Label3",
                               "Label4",
                               "Label9",
                               "Label2",
                               "Label12",
                               "Label8",
                               "Label6",
                               "Label1",
                               "Label11",
                               "Label10",
                               "Edit1",
                               "Edit2",
                               "ComboBox1.text",
                               "AboutBox.ProductName",
                               "AboutBox.Version",
                               "AboutBox.Label2",
                               "AboutBox.Copyright",
                               "AboutBox.Comments",
                               "AboutBox.Label1"};
    // Each text with its fixed colours (the link has two) against what it is drawn on.
    const auto contrasts = [&](const char* when) {
      about_->show();
      if (!QTest::qWaitForWindowExposed(about_.get())) qFatal("the about box does not show");
      QList<double> out;
      for (const QString& path : texts) {
        QWidget* control = Find(*form_, *about_, path);
        const QColor background = Background(control);
        const bool link = path == u"AboutBox.Label1";
        for (const QColor& color : link ? QList<QColor>{kMaroon, kGreen} : QList<QColor>{kOlive}) {
          out << Contrast(color, background);
          qDebug("%s %s: %.2f on %s", when, qPrintable(path), out.last(),
                 qPrintable(background.name()));
        }
      }
      about_->hide();
      return out;
    };
    QList<double> light, after, made;
    light = contrasts("light");
    QApplication::setPalette(DarkPalette());
    WaitForPalette(DarkPalette());
    after = contrasts("switched to dark");
    cleanup();
    init();
    made = contrasts("started dark");
    auto* memo = form_->findChild<QPlainTextEdit*>("Memo1");
    const QColor memoBase = memo->palette().color(QPalette::Base);
    const QColor memoText = memo->palette().color(QPalette::Text);
    QApplication::setPalette(desktop);
    QCOMPARE(after.size(), light.size());
    QCOMPARE(made.size(), light.size());
    for (int i = 0; i < light.size(); ++i) {
      QVERIFY2(after[i] >= light[i] - 0.005, qPrintable(QString::number(i)));
      QVERIFY2(made[i] >= light[i] - 0.005, qPrintable(QString::number(i)));
    }
    QCOMPARE(memoBase, QColor(Qt::white));
    QCOMPARE(memoText, QColor(Qt::black));
  }

  // A light desktop palette is kept as it is, also after a dark one has come and gone.
  void lightDesktopKept() {
    const QPalette desktop = QApplication::palette();
    QPalette light = desktop;
    light.setColor(QPalette::Window, QColor(0xf6, 0xf5, 0xf4));
    light.setColor(QPalette::Button, QColor(0xf6, 0xf5, 0xf4));
    QApplication::setPalette(DarkPalette());
    WaitForPalette(DarkPalette());
    QApplication::setPalette(light);
    WaitForPalette(light);
    QWidget* bar = form_->findChild<QToolBar*>("ToolBar1");
    const QColor barFace = bar->palette().color(QPalette::Button);
    const QColor boxFace = about_->palette().color(QPalette::Button);
    QApplication::setPalette(desktop);
    QCOMPARE(barFace, QColor(0xf6, 0xf5, 0xf4));
    QCOMPARE(boxFace, QColor(0xf6, 0xf5, 0xf4));
  }

 private:
  // The windows hear of a new desktop palette from the event loop.
  void WaitForPalette(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    QTRY_COMPARE(form_->palette().color(QPalette::Window), window);
    QCoreApplication::processEvents();
  }

  TRecordingShell shell_;
  TQtClipboard clipboard_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TAboutBox> about_;
};

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
