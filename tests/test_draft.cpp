#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtGui/private/qguiapplication_p.h>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QToolButton>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

#include "ClipboardDouble.h"
#include "DialogTest.h"
#include "DraftKeeper.h"
#include "DraftReader.h"
#include "DraftStore.h"
#include "DraftWriter.h"
#include "Memo.h"
#include "PageSettings.h"
#include "Recorders.h"
#include "Startup.h"
#include "Unit1.h"

namespace {

constexpr int kBlackCell = 40;  // in the colour chooser's basic colours
constexpr int kRedText = 9;     // in the font chooser's colour list

// What the editor's document holds, its blocks separated as a draft separates them.
QString Blocks(const QTextDocument& document) {
  QStringList blocks;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    blocks << block.text();
  return blocks.join(u'\n');
}

// Typed as keys that carry the text, one character at a time, as a keyboard or input method
// gives them.
void Type(QWidget* widget, const QString& text) {
  for (const QChar character : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
  }
}

// The state without the time it was written, which differs between two drafts.
TDraftState Untimed(TDraftState state) {
  state.Written = {};
  return state;
}

QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

// A draft written by the writer alone, synchronously.
void WriteDraft(const QString& path, const TDraftState& state, const QString& text, qint64 lines,
                TDraftWriteSteps steps = {}) {
  int result = -1;
  TDraftWriter writer([&](int errorNumber) { result = errorNumber; }, std::move(steps));
  const QFileInfo where(path);
  const int folder =
      ::open(QFile::encodeName(where.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  QVERIFY(folder >= 0);
  writer.Begin(folder, where.fileName(), state);
  ::close(folder);  // the writer keeps a copy of its own
  // In uneven pieces, as blocks come.
  for (qsizetype at = 0; at < text.size(); at += 7777)
    writer.Append(QStringView(text).mid(at, 7777));
  writer.Finish(lines);
  writer.Wait();
  QCoreApplication::sendPostedEvents(&writer, QEvent::MetaCall);
  QCOMPARE(result, 0);
}

// Gives a file (not following a link) to another user, as only root can here.
bool GiveAway(const QString& path) {
  return ::lchown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
}

mode_t Mode(const QString& path) {
  struct stat status {};
  ::lstat(QFile::encodeName(path).constData(), &status);
  return status.st_mode & 07777;
}

// A draft's file as a run that ended would leave it, with its lock beside it, last changed
// `age` seconds ago.
void LeaveDraft(const QString& folder, const QString& id, const QString& text, int age = 0) {
  const QString path = folder + u"/draft-"_s + id + u".sld"_s;
  TDraftState state;
  state.Edit1 = u"残した "_s + id;
  WriteDraft(path, state, text, text.count(u'\n') + 1);
  WriteBytes(folder + u"/draft-"_s + id + u".lock"_s, {});
  const timespec times[2] = {{::time(nullptr) - age, 0}, {::time(nullptr) - age, 0}};
  QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// A step of the writer's held until it is let go, and the renames it saw.
struct HeldStep {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false, released = false;
  int renames = 0;

  bool Entered() {
    const std::lock_guard lock(mutex);
    return entered;
  }
  void Release() {
    const std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
};

}  // namespace

// The draft of the main window: written a moment after a change, offered after a run that did
// not end by closing the window, restored field by field, refused when damaged.
class TestDraft : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Nothing here may reach the user's own state folder.
    QVERIFY(home_.isValid());
    qputenv("XDG_STATE_HOME", home_.path().toLocal8Bit());
    ConfigureApplication();
  }

  void init() {
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    reports_.clear();
  }

  void cleanup() {
    keepers_.clear();
    forms_.clear();
  }

  void folderFollowsTheStateHome() {
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/somewhere/state");
    QCOMPARE(DraftFolder(), QStringLiteral("/somewhere/state/sheetloom"));
    qputenv("XDG_STATE_HOME", "relative/ignored");
    QCOMPARE(DraftFolder(), qEnvironmentVariable("HOME") + u"/.local/state/sheetloom"_s);
    qputenv("XDG_STATE_HOME", saved);
  }

  // Every unit the editor can hold comes back as it was, over many of the writer's pieces.
  void formatKeepsEveryUnit() {
    TDraftState state;
    state.Edit1 = QStringLiteral("タイトル <b>&amp;</b>");
    state.ComboBox1 = QStringLiteral("70%");
    state.FontName = QStringLiteral("ＭＳ ゴシック");
    state.FontColorIsRole = true;
    state.FontColorRole = 0;
    state.CaretPosition = 5;
    state.CaretAnchor = 2;
    QString text = QStringLiteral("一行目\u2028改行\u00a0空白\n\nnul:");
    text += QChar(0);
    text += QChar(0xd800);  // a lone surrogate
    text += QStringLiteral("😀");
    for (int i = 0; i < 40000; ++i) text += QStringLiteral("\n行 %1 abc").arg(i);
    const QString path = folder_->filePath("one.sld");
    WriteDraft(path, state, text, 1234);

    QString error;
    const std::optional<TDraftContents> read = ReadDraft(path, &error);
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(read->Text, text);
    QCOMPARE(read->Lines, 1234);
    QCOMPARE(Untimed(read->State), state);
    QVERIFY(qAbs(read->State.Written.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    QCOMPARE(status.st_mode & 0777, 0600u);
    QVERIFY(!QFile::exists(path + u".new"_s));
  }

  // Cut anywhere, changed in any byte, of another version or not a draft: never read.
  void damagedDraftIsRefused_data() {
    QTest::addColumn<int>("cutAt");            // bytes kept; -1 keeps all
    QTest::addColumn<int>("flipAt");           // from the end when negative; 0 flips nothing
    QTest::addColumn<QByteArray>("replaced");  // the whole file, when not empty
    QTest::newRow("empty") << 0 << 0 << QByteArray();
    QTest::newRow("magic only") << 16 << 0 << QByteArray();
    QTest::newRow("in the state record") << 40 << 0 << QByteArray();
    QTest::newRow("in the text") << 200 << 0 << QByteArray();
    QTest::newRow("hash one byte short") << -2 << 0 << QByteArray();
    QTest::newRow("byte in the state record") << -1 << 30 << QByteArray();
    QTest::newRow("byte in the text") << -1 << 150 << QByteArray();
    QTest::newRow("byte in the line count") << -1 << -40 << QByteArray();
    QTest::newRow("byte in the hash") << -1 << -1 << QByteArray();
    QTest::newRow("another version") << -1 << 0 << QByteArray("SHEETLOOM DRAFT\n\x02");
    QTest::newRow("not a draft") << -1 << 0 << QByteArray(200, 'x');
  }
  void damagedDraftIsRefused() {
    QFETCH(int, cutAt);
    QFETCH(int, flipAt);
    QFETCH(QByteArray, replaced);
    const QString path = folder_->filePath("one.sld");
    TDraftState state;
    state.Edit1 = QStringLiteral("タイトル");
    WriteDraft(path, state, QString(100, u'本'), 1);
    QByteArray bytes = ReadBytes(path);
    if (!replaced.isEmpty())
      bytes = replaced.size() < 30 ? replaced + bytes.mid(replaced.size()) : replaced;
    if (cutAt >= 0) bytes.truncate(cutAt);
    if (cutAt < -1) bytes.chop(-cutAt - 1);
    if (flipAt) bytes[flipAt > 0 ? flipAt : bytes.size() + flipAt] ^= 0x20;
    WriteBytes(path, bytes);
    QString error;
    QVERIFY(!ReadDraft(path, &error));
    QVERIFY(!error.isEmpty());
  }

  // Boxes, font, colours, text and caret come back exactly; the text starts a fresh undo
  // history; the old draft goes once the new run's own is in place.
  void restoresEveryField() {
    TForm1& first = NewForm();
    TDraftKeeper& keeper = NewKeeper(first);
    Box(first, "Edit1")->setText(QStringLiteral("私のページ"));
    Box(first, "Edit2")->setText(QStringLiteral("mine.htm"));
    Box(first, "Edit3")->setText(QStringLiteral("back.png"));
    Box(first, "Edit4")->setText(QStringLiteral("photo.jpg"));
    first.findChild<QComboBox*>("ComboBox1")->setEditText(QStringLiteral("80%"));
    WhenShown([](QDialog* shown) {
      ClickFace(shown, QStringLiteral("IPAPGothic"));
      ClickSize(shown, 20);
      ClickStyle(shown, kBoldItalic);
      ChooseItem(Part<QComboBox>(shown, "ColorBox"), kRedText);
      Click(shown, "OkButton");
    });
    QTest::mouseClick(Button(first, "ToolButton8"), Qt::LeftButton);
    WhenShown([](QDialog* shown) {
      ClickCell(shown, "BasicColors", kBlackCell);
      Click(shown, "OkButton");
    });
    QTest::mouseClick(Button(first, "ToolButton5"), Qt::LeftButton);
    QPlainTextEdit* memo = Memo(first);
    Type(memo, QStringLiteral("一行目"));
    QTest::keyClick(memo, Qt::Key_Return);
    Type(memo, QStringLiteral("二行目 "));
    // Kept as the editor holds them, though its plain text would change the first.
    memo->insertPlainText(QStringLiteral("\u00a0") + QChar(0xdc00));
    QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);  // a line separator
    Type(memo, QStringLiteral("<b>三</b>"));
    QTest::keyClick(memo, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(memo, Qt::Key_Left, Qt::ShiftModifier);
    QTRY_VERIFY_WITH_TIMEOUT(keeper.Idle(), 5000);
    const TDraftState before = first.DraftState();
    const QString text = Blocks(first.Memo1Document());
    const QList<QByteArray> page = Preview(first);
    const QString oldDraft = keeper.DraftPath();
    Crash();

    TForm1& second = NewForm();
    TDraftKeeper& next = NewKeeper(second);
    QString question;
    WhenShown([&question](QDialog* shown) {
      auto* box = qobject_cast<QMessageBox*>(shown);
      QVERIFY(box);
      question = box->text();
      QCOMPARE(box->button(QMessageBox::Yes)->text(), QStringLiteral("はい"));
      QCOMPARE(box->button(QMessageBox::No)->text(), QStringLiteral("いいえ"));
      QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    QSignalSpy ownWritten(&next, &TDraftKeeper::Written);
    next.OfferRestore();
    QVERIFY2(question.contains(QStringLiteral("（本文 3 行）")), qPrintable(question));
    QVERIFY(Blocks(second.Memo1Document()).contains(QStringLiteral("\u00a0") + QChar(0xdc00)));
    QVERIFY(question.contains(QDateTime::currentDateTime().toString(u"yyyy年M月d日")));
    QCOMPARE(Untimed(second.DraftState()), Untimed(before));
    QCOMPARE(Blocks(second.Memo1Document()), text);
    QCOMPARE(Memo(second)->textCursor().selectedText(), QStringLiteral("b>"));
    QVERIFY(!second.Memo1Document().isUndoAvailable());
    QCOMPARE(Preview(second), page);
    QVERIFY(ownWritten.wait(5000));
    QVERIFY(!QFile::exists(oldDraft));
    QVERIFY(QFile::exists(next.DraftPath()));
    QCOMPARE(Files(), QStringList({Name(next.DraftPath(), ".lock"), Name(next.DraftPath())}));
  }

  // A text going into the editor a slice at a time is no state to keep: a draft asked for
  // meanwhile (as a signal asks) leaves the one from before it; once it is all in, the draft
  // holds it. Restored, it goes in the same way, with its caret and without undo.
  void textGoingInWaitsForTheDraft() {
    TForm1& first = NewForm();
    TDraftKeeper& keeper = NewKeeper(first);
    QTest::keyClicks(Memo(first), QStringLiteral("before"));
    QTRY_VERIFY_WITH_TIMEOUT(keeper.Idle(), 5000);
    const QByteArray before = ReadBytes(keeper.DraftPath());
    auto* memo = first.findChild<TMemo*>("Memo1");
    memo->InsertText({QStringLiteral("行 line\n").repeated(500'000)});
    QVERIFY(first.Memo1Busy());
    keeper.WriteNow();
    QCOMPARE(ReadBytes(keeper.DraftPath()), before);
    QTRY_VERIFY_WITH_TIMEOUT(!first.Memo1Busy(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(keeper.Idle() && ReadBytes(keeper.DraftPath()) != before, 20000);
    const QString text = Blocks(first.Memo1Document());
    const int caret = memo->textCursor().position();
    Crash();

    TForm1& second = NewForm();
    TDraftKeeper& next = NewKeeper(second);
    WhenShown([](QDialog* shown) {
      auto* box = qobject_cast<QMessageBox*>(shown);
      QVERIFY(box);
      QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    next.OfferRestore();
    QVERIFY(second.Memo1Busy());
    QTRY_VERIFY_WITH_TIMEOUT(!second.Memo1Busy(), 20000);
    QVERIFY(Blocks(second.Memo1Document()) == text);
    QCOMPARE(Memo(second)->textCursor().position(), caret);
    QVERIFY(!second.Memo1Document().isUndoAvailable());
  }

  // A page opened for editing keeps its size in points through a draft, as the window holds it
  // (on a screen of few dots per inch the pixels would not give the same points back).
  void reopenedPageKeepsItsPoints() {
    TForm1& first = NewForm();
    PageSettings settings;
    settings.Width = QStringLiteral("650");
    settings.FontName = QStringLiteral("ＭＳ ゴシック");
    settings.FontSize = 13;
    QCOMPARE(first.LoadPage(settings, QStringLiteral("本文"), QStringLiteral("p.htm")), QString());
    const TDraftState state = first.DraftState();
    QCOMPARE(state.FontPoints, 13);
    const QList<QByteArray> page = Preview(first);
    TForm1& second = NewForm();
    second.RestoreDraft(state, QStringLiteral("本文"));
    QCOMPARE(Preview(second), page);
  }

  // 「いいえ」 removes the draft; Escape leaves it for the next start; a run that goes on is
  // never offered; a normal close removes the run's own draft.
  void answersAndRuns() {
    TForm1& first = NewForm();
    TDraftKeeper& keeper = NewKeeper(first);
    QTest::keyClicks(Memo(first), QStringLiteral("kept"));
    QTRY_VERIFY_WITH_TIMEOUT(keeper.Idle(), 5000);
    QVERIFY(QFile::exists(keeper.DraftPath()));

    // While the first runs, a second finds nothing to offer.
    TForm1& other = NewForm();
    TDraftKeeper& running = NewKeeper(other);
    QTest::keyClicks(Memo(other), QStringLiteral("runs"));
    running.WriteNow();
    const bool asked = OfferedAsking(running);
    QCoreApplication::processEvents();
    QVERIFY(!asked);
    Crash(0);

    TForm1& later = NewForm();
    TDraftKeeper& escaped = NewKeeper(later);
    WhenShown([](QDialog* shown) { QTest::keyClick(shown, Qt::Key_Escape); });
    escaped.OfferRestore();
    QCOMPARE(Blocks(later.Memo1Document()), QString());
    QCOMPARE(Files().filter(QStringLiteral(".sld")).size(),
             2);  // the crashed one and the running one's

    WhenShown([](QDialog* shown) {
      QTest::mouseClick(qobject_cast<QMessageBox*>(shown)->button(QMessageBox::No), Qt::LeftButton);
    });
    NewKeeper(NewForm()).OfferRestore();
    QCOMPARE(Files().filter(QStringLiteral(".sld")), QStringList({Name(running.DraftPath())}));

    // The running one ends normally: nothing of it stays.
    QTest::keyClicks(Memo(other), QStringLiteral("x"));
    running.WriteNow();
    QVERIFY(QFile::exists(running.DraftPath()));
    other.close();
    QVERIFY(!QFile::exists(running.DraftPath()));
    QVERIFY(!QFile::exists(Name(running.DraftPath(), ".lock")));
  }

  // A draft of the window as it starts (everything typed was taken away again) is removed
  // unasked.
  void emptyDraftIsNotOffered() {
    TForm1& first = NewForm();
    TDraftKeeper& keeper = NewKeeper(first);
    QTest::keyClicks(Memo(first), QStringLiteral("x"));
    QTest::keyClick(Memo(first), Qt::Key_Backspace);
    keeper.WriteNow();
    const QString draft = keeper.DraftPath();
    QVERIFY(QFile::exists(draft));
    Crash();
    const bool asked = OfferedAsking(NewKeeper(NewForm()));
    QCoreApplication::processEvents();
    QVERIFY(!asked);
    QVERIFY(!QFile::exists(draft));
  }

  // A draft that cannot be read is never offered: it is set aside with one report.
  void damagedDraftIsSetAside() {
    const QString damaged = folder_->filePath("draft-1-0000abcd.sld");
    WriteBytes(damaged, "SHEETLOOM DRAFT\n" + QByteArray(100, '\0'));
    WriteBytes(folder_->filePath("draft-1-0000abcd.lock"), {});
    TDraftKeeper& keeper = NewKeeper(NewForm());
    const bool asked = OfferedAsking(keeper);
    QCoreApplication::processEvents();
    QVERIFY(!asked);
    QCOMPARE(reports_.size(), 1);
    QVERIFY2(reports_[0].contains(damaged + u".damaged"_s), qPrintable(reports_[0]));
    QVERIFY(QFile::exists(damaged + u".damaged"_s));
    QVERIFY(!QFile::exists(damaged));
    QVERIFY(!QFile::exists(folder_->filePath("draft-1-0000abcd.lock")));
  }

  // Text changed while a draft is being copied, before and after the copying point: every draft
  // that reaches its place holds the text as it was at one moment, and the last one the text as
  // it is at the end.
  void editsDuringCopyingReachTheDraft() {
    TForm1& form = NewForm();
    TDraftKeeper& keeper = NewKeeper(form);
    keeper.SetTiming(std::chrono::milliseconds(0), std::chrono::milliseconds(0),
                     std::chrono::microseconds(0));  // one block per slice
    QStringList held, drafted;
    connect(&keeper, &TDraftKeeper::Written, this, [&] {
      const std::optional<TDraftContents> draft = ReadDraft(keeper.DraftPath());
      drafted << (draft ? draft->Text : u"(unreadable)"_s);
    });
    QPlainTextEdit* memo = Memo(form);
    QStringList lines;
    for (int i = 0; i < 3000; ++i) lines << QStringLiteral("行 %1").arg(i);
    memo->setPlainText(lines.join(u'\n'));
    held << Blocks(form.Memo1Document());
    for (int round = 0; round < 200 && keeper.Idle(); ++round) QCoreApplication::processEvents();
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();  // some blocks copied
    QTextCursor end(memo->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("\n後ろ"));
    held << Blocks(form.Memo1Document());
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
    QTextCursor(memo->document()).insertText(QStringLiteral("前 "));
    held << Blocks(form.Memo1Document());
    // A line added before the copying point moves every block after it.
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
    QTextCursor(memo->document()->findBlockByNumber(5)).insertText(QStringLiteral("足した行\n"));
    held << Blocks(form.Memo1Document());
    QTRY_VERIFY_WITH_TIMEOUT(keeper.Idle(), 20000);
    const std::optional<TDraftContents> draft = ReadDraft(keeper.DraftPath());
    QVERIFY(draft);
    QCOMPARE(draft->Text, Blocks(form.Memo1Document()));
    QCOMPARE(draft->Lines, 3002);
    QVERIFY(!drafted.isEmpty());
    for (const QString& text : drafted)
      QVERIFY2(held.contains(text), "a draft holds text the editor never held");
  }

  // The count the question gives is the page's body line count; a block longer than a piece
  // of copying comes back whole, a surrogate pair cut by a piece's end included.
  void linesAreThePagesLines_data() {
    QTest::addColumn<QString>("text");
    const QString pair = QStringLiteral("😀");
    QTest::newRow("long lines") << QString(70000, u'x') + QChar::LineSeparator +
                                       QString(32767, u'\u00a0') + pair + QString(5, u'y') +
                                       QChar::LineSeparator + u"\nend"_s;
    QTest::newRow("one") << QStringLiteral("a");
    QTest::newRow("ending in a break") << QStringLiteral("a\n");
    QTest::newRow("empty lines") << QStringLiteral("\n\n\nb");
    QTest::newRow("line separators") << QStringLiteral("a\u2028b\u2028");
    QTest::newRow("only a break") << QStringLiteral("\n");
  }
  void linesAreThePagesLines() {
    QFETCH(QString, text);
    TForm1& form = NewForm();
    TDraftKeeper& keeper = NewKeeper(form);
    Memo(form)->setPlainText(text);
    keeper.WriteNow();
    const std::optional<TDraftContents> draft = ReadDraft(keeper.DraftPath());
    QVERIFY(draft);
    QCOMPARE(draft->Text, Blocks(form.Memo1Document()));
    QCOMPARE(draft->Lines, Preview(form).size() - 36);
  }

  // A draft that cannot be written is said once on stderr, never in a box, and the window
  // goes on; nor can a folder that cannot be made stop the program.
  void unwritableDraftIsReportedOnce() {
    TForm1& form = NewForm();
    TDraftKeeper& keeper = NewKeeper(form);
    keeper.SetTiming(std::chrono::milliseconds(10), std::chrono::milliseconds(50),
                     std::chrono::microseconds(2000));
    QVERIFY(QDir(folder_->path()).removeRecursively());
    for (int i = 0; i < 3; ++i) {
      QTest::keyClicks(Memo(form), QStringLiteral("abc"));
      QTRY_VERIFY(keeper.Idle());
    }
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(reports_.size(), 1);
    QVERIFY2(reports_[0].contains(QStringLiteral("cannot be written")), qPrintable(reports_[0]));

    reports_.clear();
    const QString file = folder_->path();  // a file where the folder should be
    WriteBytes(file, "x");
    TDraftKeeper& none = NewKeeper(NewForm(), file + u"/sheetloom"_s);
    QCOMPARE(reports_.size(), 1);
    QVERIFY2(reports_[0].contains(QStringLiteral("cannot be kept")), qPrintable(reports_[0]));
    none.OfferRestore();
    none.WriteNow();
    QFile::remove(file);
  }

  // Every byte of a draft is on the disk before it takes the old one's name, and the rename is
  // on the disk before the writer reports the draft in place.
  void draftIsSyncedBeforeItsRename() {
    QStringList steps;
    TDraftWriteSteps recording;
    recording.sync = [&steps](int fd) {
      struct stat status {};
      ::fstat(fd, &status);
      steps << (S_ISDIR(status.st_mode) ? u"sync the folder"_s
                                        : u"sync %1 bytes"_s.arg(status.st_size));
      return ::fsync(fd);
    };
    recording.rename = [&steps](int folder, const char* from, const char* to) {
      steps << u"rename %1 to %2"_s.arg(QString::fromLocal8Bit(from), QString::fromLocal8Bit(to));
      return ::renameat(folder, from, folder, to);
    };
    const QString path = folder_->filePath("one.sld");
    WriteDraft(path, TDraftState(), QString(200000, u'字'), 1, recording);
    QCOMPARE(steps, QStringList({u"sync %1 bytes"_s.arg(QFileInfo(path).size()),
                                 u"rename one.sld.new to one.sld"_s, u"sync the folder"_s}));
  }

  // Of the drafts of runs that ended, the one written last is asked about first, whatever the
  // order of their names or of their making.
  void newestDraftIsOfferedFirst() {
    LeaveDraft(folder_->path(), u"3-00000003"_s, u"一時間前\n\n"_s, 3600);
    LeaveDraft(folder_->path(), u"1-00000001"_s, u"今"_s);
    LeaveDraft(folder_->path(), u"2-00000002"_s, u"二時間前\n"_s, 7200);
    QStringList asked;
    std::function<void(QDialog*)> no = [&](QDialog* shown) {
      auto* box = qobject_cast<QMessageBox*>(shown);
      QVERIFY(box);
      asked << box->text().section(u'（', 1, 1);
      if (asked.size() < 3) WhenShown(no);
      QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    };
    WhenShown(no);
    NewKeeper(NewForm()).OfferRestore();
    QCOMPARE(asked, QStringList({u"本文 1 行）を復元しますか？"_s, u"本文 3 行）を復元しますか？"_s,
                                 u"本文 2 行）を復元しますか？"_s}));
  }

  // The desktop's session ends: the draft is written at once, and the close that follows is
  // the session's, not the user's, so the draft stays for the next start.
  void endOfSessionKeepsTheDraft() {
    TForm1& form = NewForm();
    TDraftKeeper& keeper = NewKeeper(form);
    keeper.SetTiming(std::chrono::milliseconds(60000), std::chrono::milliseconds(60000),
                     std::chrono::microseconds(2000));  // only the session's end writes it
    QTest::keyClicks(Memo(form), QStringLiteral("session"));
    QGuiApplicationPrivate::instance()->commitData();
    const std::optional<TDraftContents> written = ReadDraft(keeper.DraftPath());
    QVERIFY(written);
    QCOMPARE(written->Text, QStringLiteral("session"));
    form.close();
    QVERIFY(QFile::exists(keeper.DraftPath()));
    Crash();
    WhenShown([](QDialog* shown) {
      QTest::mouseClick(qobject_cast<QMessageBox*>(shown)->button(QMessageBox::Yes),
                        Qt::LeftButton);
    });
    TForm1& next = NewForm();
    NewKeeper(next).OfferRestore();
    QCOMPARE(Blocks(next.Memo1Document()), QStringLiteral("session"));
  }

  // A big draft is read with the window answering: the event loop turns while it is read, before
  // the question comes, and the text is restored whole.
  void bigDraftIsReadWithTheWindowAnswering() {
    const QString text = u"行 line 吾輩は猫である。\n"_s.repeated(500'000);
    LeaveDraft(folder_->path(), u"1-00000001"_s, text);
    bool turnedBeforeAsked = false;
    QTimer::singleShot(0, [&] { turnedBeforeAsked = !QApplication::activeModalWidget(); });
    WhenShown([](QDialog* shown) {
      QTest::mouseClick(qobject_cast<QMessageBox*>(shown)->button(QMessageBox::Yes),
                        Qt::LeftButton);
    });
    TForm1& form = NewForm();
    NewKeeper(form).OfferRestore();
    QVERIFY(turnedBeforeAsked);
    QTRY_COMPARE_WITH_TIMEOUT(Memo(form)->toPlainText(), text, 20000);
  }

  // The window closes at once while the writer's thread waits for the disk, and its files go;
  // the thread, let go later, puts nothing back.
  void closingDoesNotWaitForTheDisk() {
    auto held = std::make_shared<HeldStep>();
    TDraftWriteSteps steps;
    steps.sync = [held](int fd) {
      struct stat status {};
      if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        std::unique_lock lock(held->mutex);
        held->entered = true;
        held->changed.wait_for(lock, std::chrono::seconds(10), [&] { return held->released; });
      }
      return ::fsync(fd);
    };
    steps.rename = [held](int folder, const char* from, const char* to) {
      {
        const std::lock_guard lock(held->mutex);
        ++held->renames;
      }
      return ::renameat(folder, from, folder, to);
    };
    TForm1& form = NewForm();
    NewKeeper(form, {}, steps);
    QTest::keyClicks(Memo(form), QStringLiteral("held"));
    QTRY_VERIFY_WITH_TIMEOUT(held->Entered(), 5000);
    QElapsedTimer clock;
    clock.start();
    form.close();
    QVERIFY2(clock.elapsed() < 3000, qPrintable(u"the close took %1 ms"_s.arg(clock.elapsed())));
    QCOMPARE(Files(), QStringList());
    clock.restart();
    keepers_.clear();
    QVERIFY2(clock.elapsed() < 3000, qPrintable(u"the end took %1 ms"_s.arg(clock.elapsed())));
    held->Release();
    QTest::qWait(500);
    QCOMPARE(Files(), QStringList());
    const std::lock_guard lock(held->mutex);
    QCOMPARE(held->renames, 0);
  }

  // A folder that another user owns, that others may write to, or a link to a folder that is
  // not the user's own, is never used: drafts are off for the run, said once, and nothing in it
  // is offered, read or made. The user's own link to their own folder is followed, and missing
  // folders are made for the user alone.
  void onlyTheUsersOwnFolderIsUsed_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refusal");  // empty: used
    QTest::newRow("another user's, open to all") << u"theirs"_s << u"belongs to another user"_s;
    QTest::newRow("own, open to the group") << u"group"_s << u"others may write to it"_s;
    QTest::newRow("own, open to all") << u"all"_s << u"others may write to it"_s;
    QTest::newRow("own link to another user's")
        << u"link to theirs"_s << u"belongs to another user"_s;
    QTest::newRow("another user's link to the own")
        << u"their link"_s << u"symbolic link of another user's"_s;
    QTest::newRow("own link to the own") << u"link"_s << QString();
    QTest::newRow("missing, and its parents") << u"missing"_s << QString();
  }
  void onlyTheUsersOwnFolderIsUsed() {
    QFETCH(QString, kind);
    QFETCH(QString, refusal);
    const QString base = folder_->path();
    const QString target = base + u"/target"_s;
    QString folder = base + u"/state/sheetloom"_s;
    QVERIFY(QDir().mkpath(kind == u"missing"_s ? base : target));
    QVERIFY(QDir().mkpath(base + u"/state"_s));
    if (kind == u"missing"_s) folder = base + u"/state/a/b/sheetloom"_s;
    const bool link = kind.contains(u"link"_s);
    if (link)
      QVERIFY(QFile::link(target, folder));
    else if (kind != u"missing"_s)
      QVERIFY(QFile::rename(target, folder));
    const QString real = link ? target : folder;
    if (kind != u"missing"_s) {
      QCOMPARE(::chmod(QFile::encodeName(real).constData(),
                       kind == u"group"_s                        ? 0770
                       : kind == u"all"_s || kind == u"theirs"_s ? 0777
                                                                 : 0700),
               0);
      LeaveDraft(real, u"1-0000abcd"_s, u"置いてあった"_s);
    }
    if (kind == u"theirs"_s || kind == u"link to theirs"_s || kind == u"their link"_s) {
      if (!GiveAway(kind == u"their link"_s ? folder : real))
        QSKIP("only root can give a file to another user here");
    }
    const QStringList before = QDir(real).entryList(QDir::AllEntries | QDir::Hidden);

    TForm1& form = NewForm();
    TDraftKeeper& keeper = NewKeeper(form, folder);
    const bool asked = OfferedAsking(keeper);
    QCoreApplication::processEvents();
    QTest::keyClicks(Memo(form), QStringLiteral("typed"));
    keeper.WriteNow();
    if (refusal.isEmpty()) {
      QVERIFY(asked || kind == u"missing"_s);
      QVERIFY(reports_.isEmpty());
      QCOMPARE(QFileInfo(keeper.DraftPath()).path(), folder);
      QCOMPARE(ReadDraft(real + u'/' + QFileInfo(keeper.DraftPath()).fileName())->Text,
               QStringLiteral("typed"));
      if (kind == u"missing"_s)
        for (const char* made : {"/state/a", "/state/a/b", "/state/a/b/sheetloom"})
          QCOMPARE(Mode(base + QLatin1String(made)), mode_t(0700));
      return;
    }
    QVERIFY(!asked);
    QCOMPARE(reports_.size(), 1);
    QVERIFY2(reports_[0].contains(u"drafts cannot be kept in "_s + folder),
             qPrintable(reports_[0]));
    QVERIFY2(reports_[0].contains(refusal), qPrintable(reports_[0]));
    QCOMPARE(QDir(real).entryList(QDir::AllEntries | QDir::Hidden), before);
    QCOMPARE(Blocks(form.Memo1Document()), QStringLiteral("typed"));
  }

  // A draft left in the folder that is not a regular file of the user's with one name (another
  // user's, a FIFO, a link, a file with another name) is never offered, read or waited for: it
  // is set aside with one line; a lock of that kind leaves its draft alone, unasked.
  void plantedDraftIsNeverUsed_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");  // of the line said; empty: nothing said
    QTest::newRow("another user's") << u"theirs"_s << u"belongs to another user"_s;
    QTest::newRow("FIFO") << u"fifo"_s << u"not a regular file"_s;
    QTest::newRow("link") << u"link"_s << qt_error_string(ELOOP);
    QTest::newRow("with another name") << u"hard link"_s << u"has other names"_s;
    QTest::newRow("FIFO for a lock") << u"fifo lock"_s << QString();
  }
  void plantedDraftIsNeverUsed() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString draft = folder_->filePath("draft-1-0000abcd.sld");
    const QString lock = folder_->filePath("draft-1-0000abcd.lock");
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath("outside.sld");
    LeaveDraft(elsewhere.path(), u"9-00000009"_s, u"よそ"_s);
    QVERIFY(QFile::rename(elsewhere.filePath("draft-9-00000009.sld"), outside));
    const QByteArray planted = ReadBytes(outside);
    if (kind == u"fifo"_s) {
      QCOMPARE(::mkfifo(QFile::encodeName(draft).constData(), 0600), 0);
    } else if (kind == u"link"_s) {
      QVERIFY(QFile::link(outside, draft));
    } else if (kind == u"hard link"_s) {
      QCOMPARE(::link(QFile::encodeName(outside).constData(), QFile::encodeName(draft).constData()),
               0);
    } else {
      QVERIFY(QFile::copy(outside, draft));
      if (kind == u"theirs"_s && !GiveAway(draft))
        QSKIP("only root can give a file to another user here");
    }
    if (kind == u"fifo lock"_s)
      QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
    else
      WriteBytes(lock, {});

    TForm1& form = NewForm();
    const bool asked = OfferedAsking(NewKeeper(form));
    QCoreApplication::processEvents();
    QVERIFY(!asked);
    QCOMPARE(Blocks(form.Memo1Document()), QString());
    QCOMPARE(ReadBytes(outside), planted);
    if (reason.isEmpty()) {
      QVERIFY(reports_.isEmpty());
      QVERIFY(QFileInfo(draft).exists());
      return;
    }
    QCOMPARE(reports_.size(), 1);
    QVERIFY2(reports_[0].contains(reason), qPrintable(reports_[0]));
    QVERIFY(!QFileInfo(draft).exists() && !QFileInfo(draft).isSymLink());
    QVERIFY(QFileInfo(draft + u".damaged"_s).exists() ||
            QFileInfo(draft + u".damaged"_s).isSymLink());
  }

  // Whatever takes the name the draft is written under first (another user's file open to all,
  // a FIFO, a link, a file with another name) is put out of the way unopened: the draft is a new
  // file of the user's alone, and the planted file never receives a byte.
  void plantedFileAtTheNewNameIsNotWrittenInto_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("another user's, open to all") << u"theirs"_s;
    QTest::newRow("FIFO") << u"fifo"_s;
    QTest::newRow("link") << u"link"_s;
    QTest::newRow("with another name") << u"hard link"_s;
  }
  void plantedFileAtTheNewNameIsNotWrittenInto() {
    QFETCH(QString, kind);
    TForm1& form = NewForm();
    TDraftKeeper& keeper = NewKeeper(form);
    const QString name = keeper.DraftPath() + u".new"_s;
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath("outside");
    WriteBytes(outside, "theirs");
    if (kind == u"fifo"_s) {
      QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0666), 0);
    } else if (kind == u"link"_s) {
      QVERIFY(QFile::link(outside, name));
    } else if (kind == u"hard link"_s) {
      QCOMPARE(::link(QFile::encodeName(outside).constData(), QFile::encodeName(name).constData()),
               0);
    } else {
      WriteBytes(name, "theirs");
      QCOMPARE(::chmod(QFile::encodeName(name).constData(), 0666), 0);
      if (!GiveAway(name)) QSKIP("only root can give a file to another user here");
    }
    QTest::keyClicks(Memo(form), QStringLiteral("mine"));
    keeper.WriteNow();
    QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'\n')));
    const std::optional<TDraftContents> draft = ReadDraft(keeper.DraftPath());
    QVERIFY(draft);
    QCOMPARE(draft->Text, QStringLiteral("mine"));
    struct stat status {};
    QCOMPARE(::lstat(QFile::encodeName(keeper.DraftPath()).constData(), &status), 0);
    QVERIFY(S_ISREG(status.st_mode));
    QCOMPARE(status.st_uid, ::geteuid());
    QCOMPARE(status.st_nlink, nlink_t(1));
    QCOMPARE(status.st_mode & 0777, 0600u);
    QCOMPARE(ReadBytes(outside), QByteArray("theirs"));
    QVERIFY(!QFileInfo::exists(name));
  }

 private:
  // Notes a question that should not come, and closes it so that the test goes on.
  // The drafts offered, any question answered "later": whether one was asked. (A draft is read
  // with the event loop turning, so a question comes some turns after the offer begins.)
  static bool OfferedAsking(TDraftKeeper& keeper) {
    bool asked = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&asked] {
      if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        asked = true;
        box->reject();
      }
    });
    watch.start();
    keeper.OfferRestore();
    return asked;
  }

  TForm1& NewForm() {
    forms_.push_back(std::make_unique<TForm1>(shell_, clipboard_));
    forms_.back()->show();
    return *forms_.back();
  }

  TDraftKeeper& NewKeeper(TForm1& form, const QString& folder = {}, TDraftWriteSteps steps = {}) {
    keepers_.push_back(std::make_unique<TDraftKeeper>(
        form, folder.isEmpty() ? folder_->path() : folder,
        [this](const QString& line) { reports_ << line; }, std::move(steps)));
    keepers_.back()->SetTiming(std::chrono::milliseconds(50), std::chrono::milliseconds(200),
                               std::chrono::microseconds(2000));
    return *keepers_.back();
  }

  // A run that ends without closing its window: its keeper goes, its lock with it, its files
  // stay.
  void Crash(qsizetype which = -1) {
    const qsizetype at = which < 0 ? keepers_.size() - 1 : which;
    keepers_.erase(keepers_.begin() + at);
  }

  QStringList Files() const {
    return QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }
  static QString Name(const QString& draftPath, const char* suffix = nullptr) {
    QString name = QFileInfo(draftPath).fileName();
    if (suffix) name = name.chopped(4) + QLatin1String(suffix);
    return name;
  }

  static QLineEdit* Box(TForm1& form, const char* name) { return form.findChild<QLineEdit*>(name); }
  static QPlainTextEdit* Memo(TForm1& form) { return form.findChild<QPlainTextEdit*>("Memo1"); }
  static QToolButton* Button(TForm1& form, const char* name) {
    return form.findChild<QToolButton*>(name);
  }

  // The page the browser button writes, by lines, in a folder of its own.
  QList<QByteArray> Preview(TForm1& form) {
    QTemporaryDir pages;
    QLineEdit* name = Box(form, "Edit2");
    const QString typed = name->text();
    const QSignalBlocker quiet(name);
    name->setText(pages.filePath(QFileInfo(typed).fileName()));
    form.ToolButton2Click();
    name->setText(typed);
    QList<QByteArray> lines = ReadBytes(pages.filePath(QFileInfo(typed).fileName())).split('\n');
    lines.removeLast();  // after the last line's end
    return lines;
  }

  QTemporaryDir home_;
  std::unique_ptr<QTemporaryDir> folder_;
  TRecordingShell shell_;
  TFailingClipboard clipboard_;
  std::vector<std::unique_ptr<TForm1>> forms_;
  std::vector<std::unique_ptr<TDraftKeeper>> keepers_;
  QStringList reports_;
};

QTEST_MAIN(TestDraft)
#include "test_draft.moc"
