// A word still being composed in the input method when a command runs: the command sees it,
// it lands once in the box and the page, and stays once whatever the input method does after.
#include <QComboBox>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringEncoder>
#include <QToolButton>
#include <QtTest>

#include "ClickLabel.h"
#include "ClipboardDouble.h"
#include "PageFixtures.h"
#include "Recorders.h"
#include "Startup.h"
#include "Unit1.h"
#include "Unit2.h"
#include "WindowInFolder.h"

namespace {

// What an input method tells the box it composes, and what it commits.
void Compose(QObject* box, const QString& word) {
  QInputMethodEvent event(word, {});
  QCoreApplication::sendEvent(box, &event);
}
void Commit(QObject* box, const QString& word) {
  QInputMethodEvent event;
  event.setCommitString(word);
  QCoreApplication::sendEvent(box, &event);
}

QByteArray ShiftJis(const QString& text) { return QStringEncoder("Shift_JIS").encode(text); }

}  // namespace

class TestComposition : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { ConfigureApplication(); }

  void init() {
    window_.Open(shell_, clipboard_);
    form_ = window_.Form();
    about_ = std::make_unique<TAboutBox>(shell_, form_);
    form_->SetAboutBox(about_.get());
    form_->show();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_));
  }
  void cleanup() {
    about_.reset();
    window_.Close();
    shell_.calls.clear();
  }

  void commandsTakeTheWordOnce_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("after");  // the box's text after the command
    QTest::addColumn<QString>("page");   // the page's name after the command, or none
    QTest::newRow("editor, preview") << "Memo1"
                                     << "ToolButton2"
                                     << "前にほんご"
                                     << "untitled.htm";
    QTest::newRow("title, preview") << "Edit1"
                                    << "ToolButton2"
                                    << "前にほんご"
                                    << "untitled.htm";
    QTest::newRow("file name, preview") << "Edit2"
                                        << "ToolButton2"
                                        << "前にほんご"
                                        << "前にほんご";
    QTest::newRow("background, preview") << "Edit3"
                                         << "ToolButton2"
                                         << "前にほんご"
                                         << "untitled.htm";
    QTest::newRow("width, preview") << "ComboBox1"
                                    << "ToolButton2"
                                    << "前にほんご"
                                    << "untitled.htm";
    QTest::newRow("editor, paste label") << "Memo1"
                                         << "Label7"
                                         << "前にほんごXYZ"
                                         << "";
    QTest::newRow("image name, image button") << "Edit4"
                                              << "ToolButton15"
                                              << "前にほんご"
                                              << "";
    QTest::newRow("editor, about label") << "Memo1"
                                         << "Label10"
                                         << "前にほんご"
                                         << "";
  }
  void commandsTakeTheWordOnce() {
    QFETCH(QString, box);
    QFETCH(QString, command);
    QFETCH(QString, after);
    QFETCH(QString, page);
    QWidget* target = Box(box);
    SetText(target, QStringLiteral("前"));
    target->setFocus();
    QTRY_COMPARE(QGuiApplication::focusObject(), target);

    Compose(target, QStringLiteral("にほ"));
    Compose(target, QStringLiteral("にほんご"));
    Run(command);
    QCOMPARE(Text(target), after);
    const QByteArray first = ReadFile(page);
    if (!page.isEmpty())
      QCOMPARE(first.count(ShiftJis(QStringLiteral("にほんご"))), box == "Edit2" ? 0 : 1);

    // ibus commits the word once more when it is reset; fcitx5 when it is told to commit.
    Commit(QGuiApplication::focusObject(), QStringLiteral("にほんご"));
    QCOMPARE(Text(target), after);
    Run(command);
    if (!page.isEmpty()) QCOMPARE(ReadFile(page), first);
    if (command == "Label7") after += QStringLiteral("XYZ");
    QCOMPARE(Text(target), after);

    // The word came in as one edit: one undo takes it away again.
    if (command == "ToolButton2") {
      QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
      QCOMPARE(Text(target), QStringLiteral("前"));
    }
  }

  // Only the input method's repeat right after the command is dropped: what the user composes
  // and commits afterwards, the same word too, is typed as always.
  void laterWordsAreTyped() {
    auto* title = static_cast<QLineEdit*>(Box("Edit1"));
    title->clear();
    title->setFocus();
    QTRY_COMPARE(QGuiApplication::focusObject(), title);
    Compose(title, QStringLiteral("かな"));
    Run("ToolButton2");
    Compose(title, QStringLiteral("かな"));
    Commit(title, QStringLiteral("かな"));
    QCOMPARE(title->text(), QStringLiteral("かなかな"));
    Commit(title, QStringLiteral("a"));
    Commit(title, QStringLiteral("かな"));
    QCOMPARE(title->text(), QStringLiteral("かなかなaかな"));
  }

  // A word the input method already committed, or one cleared without a commit, is not
  // inserted by a command; nor is the word of a box that lost the focus.
  void nothingComposingChangesNothing_data() {
    QTest::addColumn<bool>("committed");
    QTest::newRow("committed by the input method") << true;
    QTest::newRow("cleared by the input method") << false;
  }
  void nothingComposingChangesNothing() {
    QFETCH(bool, committed);
    auto* title = static_cast<QLineEdit*>(Box("Edit1"));
    auto* memo = Box("Memo1");
    title->clear();
    title->setFocus();
    QTRY_COMPARE(QGuiApplication::focusObject(), title);
    Compose(title, QStringLiteral("かな"));
    if (committed)
      Commit(title, QStringLiteral("かな"));
    else
      Compose(title, QString());
    const QString before = title->text();
    Run("ToolButton2");
    QCOMPARE(title->text(), before);

    Compose(title, QStringLiteral("ほか"));
    Compose(title, QString());
    memo->setFocus();
    QTRY_COMPARE(QGuiApplication::focusObject(), memo);
    Run("ToolButton2");
    QCOMPARE(title->text(), before);
    QCOMPARE(Text(memo), QString());
  }

 private:
  QWidget* Box(const QString& name) {
    auto* box = form_->findChild<QWidget*>(name);
    if (!box) qFatal("no box %s", qPrintable(name));
    return box;
  }
  static QString Text(QWidget* box) {
    if (auto* memo = qobject_cast<QPlainTextEdit*>(box)) return memo->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(box)) return combo->currentText();
    return static_cast<QLineEdit*>(box)->text();
  }
  static void SetText(QWidget* box, const QString& text) {
    if (auto* memo = qobject_cast<QPlainTextEdit*>(box)) {
      memo->setPlainText(text);
      memo->moveCursor(QTextCursor::End);
    } else if (auto* combo = qobject_cast<QComboBox*>(box)) {
      combo->setEditText(text);
    } else {
      static_cast<QLineEdit*>(box)->setText(text);
    }
  }
  void Run(const QString& command) {
    if (command == "Label7") clipboard_.SetText(QStringLiteral("XYZ"));
    if (command == "Label10") {
      QTimer::singleShot(0, [] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) box->accept();
      });
    }
    QWidget* control = Box(command);
    QTest::mouseClick(control, Qt::LeftButton);
  }

  TRecordingShell shell_;
  TFailingClipboard clipboard_;
  TWindowInFolder window_;
  TForm1* form_ = nullptr;
  std::unique_ptr<TAboutBox> about_;
};

QTEST_MAIN(TestComposition)
#include "test_composition.moc"
