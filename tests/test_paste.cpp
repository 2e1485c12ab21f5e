#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QToolButton>
#include <QtTest>

#include "ClickLabel.h"
#include "Clipboard.h"
#include "Memo.h"
#include "Recorders.h"
#include "SelectionOwner.h"
#include "Startup.h"
#include "Unit1.h"

namespace {

// What the clipboard (and the primary selection) holds when the user pastes.
enum class Holds {
  Text,              // text put there by this program
  OtherText,         // text that another program owns
  Nothing,           // no owner at all
  EmptyText,         // text of no characters
  AfterImageButton,  // what an image button leaves behind
  Picture,           // a picture of this program's
  OtherPicture,      // a picture that another program owns
  // Another program owns it and misbehaves:
  Silent,       // never answers
  FormatsOnly,  // lists its formats, never sends the text
  Stalled,      // starts sending a big text and stops
  Dies,         // ends when asked
  AnswersOnce,  // sends its text to the first request only
};

// How the text is pasted.
enum class Way { Label, CtrlV, ShiftInsert, MiddleButton, ContextMenu };

const QString kPasted = QStringLiteral("貼る\ntext");

// However the owner behaves, a paste gives up on it within a second of its silence: allowing
// three leaves room for a loaded machine, yet a wait ten times too long still fails.
constexpr qint64 kPasteGivesUpWithinMs = 3000;

bool HoldsText(Holds holds) {
  return holds == Holds::Text || holds == Holds::OtherText || holds == Holds::AnswersOnce;
}
bool Misbehaves(Holds holds) { return holds >= Holds::Silent; }
bool NeedsX11(Holds holds) {
  return holds == Holds::OtherText || holds == Holds::OtherPicture || Misbehaves(holds);
}

}  // namespace

Q_DECLARE_METATYPE(Holds)
Q_DECLARE_METATYPE(Way)

// Every way text is pasted into the editor and the boxes, whatever the clipboard holds: text
// goes in at the caret over the selection, and without text nothing changes at all.
class TestPaste : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    ConfigureApplication();
    x11_ = QGuiApplication::platformName() == QLatin1String("xcb");
  }

  void init() {
    form_ = std::make_unique<TForm1>(shell_, clipboard_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void cleanup() {
    if (owner_.state() != QProcess::NotRunning) {
      owner_.kill();
      owner_.waitForFinished();
    }
    form_.reset();
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->clear(QClipboard::Selection);
  }

  void paste_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<Way>("way");
    QTest::addColumn<Holds>("holds");
    const struct {
      const char* name;
      Holds holds;
    } states[] = {
        {"text", Holds::Text},
        {"another program's text", Holds::OtherText},
        {"no owner", Holds::Nothing},
        {"empty text", Holds::EmptyText},
        {"after an image button", Holds::AfterImageButton},
        {"a picture", Holds::Picture},
        {"another program's picture", Holds::OtherPicture},
    };
    const struct {
      const char* name;
      Way way;
    } ways[] = {{"Ctrl+V", Way::CtrlV},
                {"Shift+Insert", Way::ShiftInsert},
                {"middle button", Way::MiddleButton},
                {"context menu", Way::ContextMenu}};
    for (const auto& state : states) {
      QTest::addRow("Memo1, paste label, %s", state.name)
          << QStringLiteral("Memo1") << Way::Label << state.holds;
      for (const char* target : {"Memo1", "Edit1", "Edit2", "Edit3", "Edit4", "ComboBox1"})
        for (const auto& way : ways)
          QTest::addRow("%s, %s, %s", target, way.name, state.name)
              << QString::fromLatin1(target) << way.way << state.holds;
    }
    // An owner that misbehaves, on the main paths: each of these but the last waits until the
    // owner has been silent for a second.
    const struct {
      const char* name;
      Holds holds;
    } owners[] = {{"an owner that never answers", Holds::Silent},
                  {"an owner that only lists its formats", Holds::FormatsOnly},
                  {"an owner whose big text stalls", Holds::Stalled},
                  {"an owner that dies when asked", Holds::Dies},
                  {"an owner that answers once", Holds::AnswersOnce}};
    const struct {
      const char* target;
      const char* name;
      Way way;
    } paths[] = {{"Memo1", "Ctrl+V", Way::CtrlV},
                 {"Memo1", "context menu", Way::ContextMenu},
                 {"Edit2", "Ctrl+V", Way::CtrlV},
                 {"Edit2", "middle button", Way::MiddleButton}};
    for (const auto& owner : owners)
      for (const auto& path : paths)
        QTest::addRow("%s, %s, %s", path.target, path.name, owner.name)
            << QString::fromLatin1(path.target) << path.way << owner.holds;
  }
  void paste() {
    QFETCH(QString, target);
    QFETCH(Way, way);
    QFETCH(Holds, holds);
    if (NeedsX11(holds) && !x11_) QSKIP("another program's clipboard needs an X server");
    const QClipboard::Mode mode =
        way == Way::MiddleButton ? QClipboard::Selection : QClipboard::Clipboard;
    if (mode == QClipboard::Selection && !QGuiApplication::clipboard()->supportsSelection())
      QSKIP("this platform has no primary selection");

    // "abcdef" with "cd" selected.
    Field field(*form_, target);
    if (holds == Holds::AfterImageButton)
      QTest::mouseClick(form_->findChild<QToolButton*>("ToolButton16"), Qt::LeftButton);
    field.Fill(QStringLiteral("abcdef"), 2, 4);
    Hold(holds, mode);
    const Field::State before = field.Now();

    // The window goes on answering while another program is asked for the clipboard, and not for
    // long.
    int ticks = 0;
    QTimer clock;
    connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start(20);
    QElapsedTimer waited;
    waited.start();
    field.Paste(way);
    const qint64 waitedMs = waited.elapsed();
    if (QTest::currentTestFailed()) return;
    QVERIFY2(waitedMs < kPasteGivesUpWithinMs,
             qPrintable(QStringLiteral("the paste waited %1 ms").arg(waitedMs)));
    if (Misbehaves(holds) && holds != Holds::AnswersOnce && way != Way::ContextMenu)
      QVERIFY2(ticks > 0, "the window did not answer while the paste waited");
    // The middle button also moves the caret to where it is pressed; only the text is the paste's.
    if (way == Way::MiddleButton) {
      QString text = field.Now().text;
      if (HoldsText(holds)) {
        QVERIFY2(text.contains(kPasted), qPrintable(text));
        text.remove(text.indexOf(kPasted), kPasted.size());
      }
      QCOMPARE(text, before.text);
      return;
    }
    if (!HoldsText(holds)) {
      QCOMPARE(field.Now(), before);
      return;
    }
    QCOMPARE(field.Now().text, QStringLiteral("ab") + kPasted + QStringLiteral("ef"));
    QCOMPARE(field.Now().position, 2 + kPasted.size());
    QVERIFY(!field.Now().selected);
  }

  // A paste into a box is an undo step of its own, apart from what is typed before and after.
  void boxUndoTakesBackThePasteOnly() {
    auto* box = form_->findChild<QLineEdit*>("Edit1");
    box->clear();
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("ab"));
    QGuiApplication::clipboard()->setText(QStringLiteral("XY"));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box->text(), QStringLiteral("abXY"));
    QTest::keyClicks(box, QStringLiteral("cd"));
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(box->text(), QStringLiteral("abXY"));
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(box->text(), QStringLiteral("ab"));
  }

  // The editor holds exactly what the clipboard held, as Qt's own paste of the same text would
  // make it, and one undo takes it all back.
  void pastedTextIsExact_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("CR LF, CR and LF") << QStringLiteral("one\r\ntwo\rthree\nfour\r\n");
    QTest::newRow("paragraph and line separators") << QStringLiteral("a\u2029b\u2028c");
    QTest::newRow("blank lines") << QStringLiteral("\n\n\r\n\r\r");
    QTest::newRow("controls") << QStringLiteral("\t\x01\x1b\x1f\x7f\u0085\u009f");
    QTest::newRow("spaces") << QStringLiteral("\u00a0\u3000 \u2003\u200b\ufeff");
    QTest::newRow("Japanese and astral") << QStringLiteral("日本語\U0001F600𠮷ｱ");
  }
  void pastedTextIsExact() {
    QFETCH(QString, text);
    QGuiApplication::clipboard()->setText(text);
    CheckPastedExactly(text);
  }

  // From another program, a big text comes in pieces, cut wherever they fall: inside a
  // character, between CR and LF. Joined, they are the text.
  // A piece of megabytes is read a part at a time, the parts cut inside characters; xclip
  // announces its pieces without their size.
  void piecesFromAnotherProgram_data() {
    QTest::addColumn<int>("piece");
    QTest::addColumn<int>("repeat");
    QTest::addColumn<bool>("sized");
    QTest::newRow("5 bytes") << 5 << 7 << true;
    QTest::newRow("7 bytes") << 7 << 7 << true;
    QTest::newRow("1 byte") << 1 << 7 << true;
    QTest::newRow("3 MB, read in parts") << 3'000'001 << 100'000 << true;
    QTest::newRow("no size announced") << 5 << 7 << false;
  }
  void piecesFromAnotherProgram() {
    if (!x11_) QSKIP("another program's clipboard needs an X server");
    QFETCH(int, piece);
    QFETCH(int, repeat);
    QFETCH(bool, sized);
    const QString text = QStringLiteral("one\r\ntwo日本語\U0001F600𠮷\r\n\r\nｱ\rthree\n");
    QStringList arguments{QStringLiteral("pieces"), text, QString::number(piece),
                          QString::number(repeat)};
    if (!sized) arguments += QStringLiteral("unsized");
    StartOwner(QStringLiteral(SHEETLOOM_CLIPBOARD_OWNER), arguments, {}, "clipboard");
    CheckPastedExactly(text.repeated(repeat));
  }

  // A text too big for one slice of the event loop goes in a slice at a time: the event loop
  // turns meanwhile, the commands that read the whole text wait, keys typed and text pasted
  // meanwhile land after it in their order, and the text is exactly Qt's own insertion of it,
  // one undo step. Cuts between pieces and inside them fall between CR and LF and inside
  // surrogate pairs.
  void bigTextGoesInSliceBySlice_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("piece");
    const QString markup = QStringLiteral("<p class=\"a\">吾輩は猫である。</p>");
    QTest::newRow("one giant line, one piece") << markup.repeated(4'000'000 / markup.size()) << 0;
    const QString lines = QStringLiteral("行 line\r\n𠮷\r\rｱ\n");
    QTest::newRow("short lines, pieces cut anywhere")
        << lines.repeated(4'000'000 / lines.size()) << 65'537;
  }
  void bigTextGoesInSliceBySlice() {
    QFETCH(QString, text);
    QFETCH(int, piece);
    auto* memo = form_->findChild<TMemo*>("Memo1");
    memo->SetSliceMs(0);  // in slices however quick the machine
    Field field(*form_, QStringLiteral("Memo1"));
    field.Fill(QStringLiteral("abcdef"), 2, 4);
    const QString before = memo->document()->toRawText();
    QTextDocument reference;  // without a layout, which would lay out a giant line at once
    reference.setPlainText(QStringLiteral("abcdef"));
    QTextCursor expected(&reference);
    expected.setPosition(2);
    expected.setPosition(4, QTextCursor::KeepAnchor);
    expected.insertText(text);
    expected.insertText(QStringLiteral("xyZ"));

    QStringList pieces;
    for (qsizetype at = 0; at<text.size(); at += piece> 0 ? piece : text.size())
      pieces << text.mid(at, piece > 0 ? piece : -1);
    memo->InsertText(pieces);
    QVERIFY(memo->TakingText());
    bool answered = false;  // the event loop went on while the text goes in
    QTimer::singleShot(0, memo, [&] { answered = memo->TakingText(); });
    QVERIFY(!form_->findChild<QToolButton*>("ToolButton2")->isEnabled());
    QTest::keyClicks(memo, QStringLiteral("xy"));
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    memo->InsertText({QStringLiteral("Z")});
    int turns = 0;
    while (memo->TakingText()) {
      QVERIFY2(turns < 100'000, "the text never went in");
      QCoreApplication::processEvents();
      ++turns;
    }
    QVERIFY(answered);
    QVERIFY(form_->findChild<QToolButton*>("ToolButton2")->isEnabled());
    QCOMPARE(memo->document()->characterCount(), reference.characterCount());
    QVERIFY(memo->document()->toRawText() == reference.toRawText());
    QCOMPARE(memo->textCursor().position(), expected.position());

    // Each paste one step, the typed keys one.
    for (int step = 0; step < 3; ++step) memo->undo();
    QCOMPARE(memo->document()->toRawText(), before);
    QVERIFY(!memo->document()->isUndoAvailable());
  }

  // The window closed and gone while a big text goes in: nothing is left to run on it.
  void windowGoesWhileTextGoesIn() {
    auto* memo = form_->findChild<TMemo*>("Memo1");
    memo->InsertText({QStringLiteral("一行\n").repeated(2'000'000)});
    QVERIFY(memo->TakingText());
    QCoreApplication::processEvents();
    form_->close();
    form_.reset();
    QTest::qWait(50);
  }

 private:
  // The paste label pastes what the clipboard holds over a selection in the editor: the editor
  // then holds what Qt's own insertion of `text` makes, and one undo takes it all back.
  void CheckPastedExactly(const QString& text) {
    auto* memo = form_->findChild<QPlainTextEdit*>("Memo1");
    Field field(*form_, QStringLiteral("Memo1"));
    field.Fill(QStringLiteral("abcdef"), 2, 4);
    const QString before = memo->document()->toRawText();

    // Qt's own insertion, on an editor of the same text and selection.
    struct QtPaste : QPlainTextEdit {
      void Insert(const QMimeData* source) { QPlainTextEdit::insertFromMimeData(source); }
    } reference;
    reference.setPlainText(QStringLiteral("abcdef"));
    QTextCursor selection(reference.document());
    selection.setPosition(2);
    selection.setPosition(4, QTextCursor::KeepAnchor);
    reference.setTextCursor(selection);
    QMimeData data;
    data.setText(text);
    reference.Insert(&data);

    QTest::mouseClick(form_->findChild<TClickLabel*>("Label7"), Qt::LeftButton);
    QTRY_VERIFY(!static_cast<TMemo*>(memo)->TakingText());
    QCOMPARE(memo->document()->toRawText(), reference.document()->toRawText());
    QCOMPARE(memo->textCursor().position(), reference.textCursor().position());

    memo->undo();
    QCOMPARE(memo->document()->toRawText(), before);
    QVERIFY(!memo->document()->isUndoAvailable());
  }

  // An editor or a box, filled and pasted into as the user does.
  class Field {
   public:
    struct State {
      QString text;
      int position;
      bool selected;
      bool operator==(const State&) const = default;
    };

    Field(TForm1& form, const QString& name) : form_(form) {
      if (name == QLatin1String("ComboBox1"))
        edit_ = form.findChild<QComboBox*>(name)->lineEdit();
      else if (name == QLatin1String("Memo1"))
        memo_ = form.findChild<QPlainTextEdit*>(name);
      else
        edit_ = form.findChild<QLineEdit*>(name);
      QVERIFY(memo_ || edit_);
    }

    QWidget* Widget() const { return memo_ ? static_cast<QWidget*>(memo_) : edit_; }

    // The text, with the caret at position and the selection back to anchor.
    void Fill(const QString& text, int anchor, int position) {
      Widget()->setFocus();
      if (memo_) {
        memo_->setPlainText(text);
        QTextCursor cursor = memo_->textCursor();
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        memo_->setTextCursor(cursor);
      } else {
        edit_->setText(text);
        edit_->setSelection(anchor, position - anchor);
      }
    }

    State Now() const {
      if (memo_)
        return {memo_->toPlainText(), memo_->textCursor().position(),
                memo_->textCursor().hasSelection()};
      return {edit_->text(), edit_->cursorPosition(), edit_->hasSelectedText()};
    }

    void Paste(Way way) {
      QWidget* widget = Widget();
      QWidget* surface = memo_ ? memo_->viewport() : edit_;
      switch (way) {
        case Way::Label:
          QTest::mouseClick(form_.findChild<TClickLabel*>("Label7"), Qt::LeftButton);
          break;
        case Way::CtrlV:
          QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
          break;
        case Way::ShiftInsert:
          QTest::keyClick(widget, Qt::Key_Insert, Qt::ShiftModifier);
          break;
        case Way::MiddleButton:
          QTest::mouseClick(surface, Qt::MiddleButton, {}, surface->rect().center());
          break;
        case Way::ContextMenu:
          PasteFromMenu(surface);
          break;
      }
    }

   private:
    // The standard context menu pops up; its paste entry is chosen if it offers one.
    void PasteFromMenu(QWidget* surface) {
      const QPoint at = surface->rect().center();
      QContextMenuEvent event(QContextMenuEvent::Mouse, at, surface->mapToGlobal(at));
      QApplication::sendEvent(surface, &event);
      QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      // The editor's menu names its entries; a box's menu is known by the entry's caption.
      QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"));
      for (QAction* action : menu->actions())
        if (!paste && action->text().section(u'\t', 0, 0) == QLineEdit::tr("&Paste"))
          paste = action;
      QVERIFY(paste);
      if (paste->isEnabled()) paste->trigger();
      menu->close();
    }

    TForm1& form_;
    QPlainTextEdit* memo_ = nullptr;
    QLineEdit* edit_ = nullptr;
  };

  void Hold(Holds holds, QClipboard::Mode mode) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const char* selection = mode == QClipboard::Selection ? "primary" : "clipboard";
    switch (holds) {
      case Holds::Text:
        clipboard->setText(kPasted, mode);
        break;
      case Holds::EmptyText:
        clipboard->setText(QString(), mode);
        break;
      case Holds::Nothing:
        clipboard->clear(mode);
        break;
      case Holds::AfterImageButton:
        break;
      case Holds::Picture: {
        auto* picture = new QMimeData;
        picture->setImageData(QImage(4, 4, QImage::Format_RGB32));
        clipboard->setMimeData(picture, mode);
        break;
      }
      case Holds::OtherText:
        StartOwner("xclip", {"-quiet", "-selection", selection, "-in"}, kPasted.toUtf8(),
                   selection);
        break;
      case Holds::OtherPicture: {
        QByteArray png;
        QBuffer buffer(&png);
        QImage(4, 4, QImage::Format_RGB32).save(&buffer, "PNG");
        StartOwner("xclip", {"-quiet", "-selection", selection, "-target", "image/png", "-in"}, png,
                   selection);
        break;
      }
      case Holds::Silent:
      case Holds::FormatsOnly:
      case Holds::Stalled:
      case Holds::Dies:
      case Holds::AnswersOnce: {
        static const char* const modes[] = {"silent", "formats", "stalled", "dies", "once"};
        const QString behaviour = QLatin1String(modes[int(holds) - int(Holds::Silent)]);
        StartOwner(QStringLiteral(SHEETLOOM_CLIPBOARD_OWNER), {behaviour, kPasted}, {}, selection);
        break;
      }
    }
  }

  // Another program takes the selection and keeps it until the test ends.
  void StartOwner(const QString& program, const QStringList& arguments, const QByteArray& input,
                  const char* selection) {
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    QGuiApplication::clipboard()->clear(QClipboard::Selection);
    owner_.setProgram(program);
    owner_.setArguments(arguments);
    owner_.setProcessChannelMode(QProcess::MergedChannels);
    owner_.start();
    QVERIFY2(owner_.waitForStarted(), qPrintable(program));
    if (!input.isNull()) {
      owner_.write(input);
      owner_.closeWriteChannel();
    }
    // This program owns nothing now, so any owner the X server names is the other program.
    QTRY_VERIFY_WITH_TIMEOUT(SelectionHasOwner(selection), 10000);
  }

  bool x11_ = false;
  TRecordingShell shell_;
  TQtClipboard clipboard_;
  QProcess owner_;
  std::unique_ptr<TForm1> form_;
};

QTEST_MAIN(TestPaste)
#include "test_paste.moc"
