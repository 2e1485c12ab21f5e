// The window under hostile file names, failing writes, and very large documents.
#include <unicode/ucnv.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <memory>

#include "Application.h"
#include "ClickLabel.h"
#include "Clipboard.h"
#include "PageFixtures.h"
#include "Recorders.h"
#include "SampleText.h"
#include "Startup.h"
#include "Unit1.h"
#include "WindowInFolder.h"

namespace {

// The default page around other body lines: its first 33 lines, the body, its last 3.
struct PageFrame {
  QByteArray head, foot;
  PageFrame() {
    const QByteArray page = Fixture("default-page.htm");
    qsizetype at = 0;
    for (int i = 0; i < 33; ++i) at = page.indexOf("\r\n", at) + 2;
    head = page.left(at);
    foot = page.mid(at);
  }
};

// Windows-31J bytes of a body line, from ICU directly; the body is made of mapped characters.
QByteArray Windows31J(UConverter* converter, const QString& text) {
  QByteArray out(text.size() * 2 + 8, Qt::Uninitialized);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length =
      ucnv_fromUChars(converter, out.data(), int32_t(out.size()),
                      reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
  if (U_FAILURE(status)) qFatal("unmapped body text: %s", u_errorName(status));
  out.resize(length);
  return out;
}

}  // namespace

class TestRobustness : public QObject {
  Q_OBJECT

  TRecordingShell shell_;
  TQtClipboard clipboard_;
  TRecordingErrors errors_;
  TWindowInFolder window_;
  TForm1* form_ = nullptr;
  QPlainTextEdit* memo_ = nullptr;

  QLineEdit* Edit(const char* name) { return form_->findChild<QLineEdit*>(name); }
  void Preview() {
    QTest::mouseClick(form_->findChild<QToolButton*>("ToolButton2"), Qt::LeftButton);
  }

 private slots:
  void initTestCase() {
    ConfigureApplication();
    TApplication::Instance().SetErrorDisplay(&errors_);
  }
  void cleanupTestCase() { TApplication::Instance().SetErrorDisplay(nullptr); }

  void init() {
    shell_.calls.clear();
    errors_.messages.clear();
    window_.Open(shell_, clipboard_);
    form_ = window_.Form();
    memo_ = window_.Memo();
    window_.Show();
  }
  void cleanup() { window_.Close(); }

  // Each name is written as exactly that file and handed on as exactly that target; nothing
  // in it is run.
  void hostileFileNames_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("command substitution") << "a$(touch x);b`touch y`.htm";
    QTest::newRow("quotes") << "it's \"quoted\".htm";
    QTest::newRow("pipe and ampersand") << "a|touch x&b.htm";
    QTest::newRow("redirection") << "a>x<y.htm";
    QTest::newRow("leading dash") << "-rf --help.htm";
    QTest::newRow("blanks") << "  two  blanks  .htm";
    QTest::newRow("non-ASCII") << "日本語 ページ①.htm";
    QTest::newRow("looks like an address") << "http:www.example.com";
    QTest::newRow("glob") << "*.htm";
    QTest::newRow("newline") << "a\nb.htm";
  }
  void hostileFileNames() {
    QFETCH(QString, name);
    QDir here(window_.Path());
    for (const QString& entry : here.entryList(QDir::Files)) here.remove(entry);
    Edit("Edit2")->setText(name);
    Preview();
    QCOMPARE(errors_.messages, QStringList());
    QCOMPARE(here.entryList(QDir::Files), QStringList{name});
    QCOMPARE(ReadFile(name), Fixture("default-page.htm"));
    QCOMPARE(shell_.calls.size(), 1);
    QCOMPARE(shell_.calls.first().target, name);
  }

  // The real opener gets the page's full path as its one argument, never a command line; with
  // no opener at all, nothing is reported.
  void theOpenerGetsOneArgument() {
    QTemporaryDir bin;
    const QString record = bin.filePath("arguments");
    QFile opener(bin.filePath("xdg-open"));
    QVERIFY(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + QFile::encodeName(record) +
                 ".part\" && mv \"" + QFile::encodeName(record) + ".part\" \"" +
                 QFile::encodeName(record) + "\"\n");
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);

    TXdgShellService real;
    TForm1 form(real, clipboard_);
    const QString name = QStringLiteral("a$(touch x);b`touch y` 'q'.htm");
    form.findChild<QLineEdit*>("Edit2")->setText(name);
    QTest::mouseClick(form.findChild<QToolButton*>("ToolButton2"), Qt::LeftButton);
    qputenv("PATH", path);

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
    QCOMPARE(QString::fromUtf8(ReadFile(record)), "1\n" + window_.FilePath(name) + "\n");
    QVERIFY(!QFile::exists("x") && !QFile::exists("y"));

    // With no opener at all, nothing is reported and the window stays as it was.
    form.findChild<QPlainTextEdit*>("Memo1")->setPlainText(QStringLiteral("本文"));
    qputenv("PATH", "");
    QTest::mouseClick(form.findChild<QToolButton*>("ToolButton2"), Qt::LeftButton);
    qputenv("PATH", path);
    QCOMPARE(errors_.messages, QStringList());
    QCOMPARE(form.findChild<QPlainTextEdit*>("Memo1")->toPlainText(), QStringLiteral("本文"));
    QVERIFY(ReadFile(name).contains("\x96\x7b\x95\xb6<br>"));
  }

  // Every write of the page fails in turn: the message, the earlier page as it was, nothing
  // left in the folder or open, the editor as it was, and the next preview fine.
  void everyWriteFailsInTurn() {
    QStringList lines;
    for (int i = 0; i < 12000; ++i) lines << QStringLiteral("%1 行目の本文 <b>text</b>").arg(i);
    memo_->setPlainText(lines.join('\n'));
    const QString text = memo_->toPlainText();
    const auto wrap = memo_->lineWrapMode();
    Edit("Edit2")->setText("faulty.htm");

    std::vector<size_t> sizes;
    form_->SetPageWriteFunction([&](int fd, const void* data, size_t size) {
      sizes.push_back(size);
      return ::write(fd, data, size);
    });
    Preview();
    const QByteArray whole = ReadFile("faulty.htm");
    QVERIFY(sizes.size() >= 4);

    const QStringList entries = QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    for (size_t fail = 0; fail < sizes.size(); ++fail) {
      size_t call = 0;
      form_->SetPageWriteFunction([&](int fd, const void* data, size_t size) -> ssize_t {
        if (call++ != fail) return ::write(fd, data, size);
        errno = ENOSPC;
        return -1;
      });
      shell_.calls.clear();
      errors_.messages.clear();
      const int descriptors = OpenDescriptors();
      Preview();
      QCOMPARE(errors_.messages, QStringList{QStringLiteral("ディスクがいっぱいです")});
      QVERIFY(shell_.calls.isEmpty());
      QCOMPARE(OpenDescriptors(), descriptors);
      QCOMPARE(ReadFile("faulty.htm"), whole);
      QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System), entries);
      QCOMPARE(memo_->toPlainText(), text);
      QCOMPARE(memo_->lineWrapMode(), wrap);
    }
    form_->SetPageWriteFunction(&::write);
    Preview();
    QCOMPARE(ReadFile("faulty.htm"), whole);
    QCOMPARE(shell_.calls.size(), 1);
  }

  // A real full disk: a small file system of its own, filled up. The earlier page stays as it
  // was and nothing is left beside it; once there is room, the next preview writes the whole page.
  void fullDiskKeepsTheEarlierPage() {
    const QString mount = window_.FilePath("small");
    QVERIFY(QDir().mkpath(mount));
    const QByteArray where = QFile::encodeName(mount);
    if (::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0)
      QSKIP(qPrintable(
          QStringLiteral("cannot mount a small file system here (%1); the full disk is not tried")
              .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    const auto unmount = qScopeGuard([&] { umount2(where.constData(), MNT_DETACH); });
    const QString name = mount + "/page.htm";

    Edit("Edit2")->setText(name);
    memo_->setPlainText(QStringLiteral("前のページ"));
    Preview();
    QCOMPARE(errors_.messages, QStringList());
    const QByteArray old = ReadFile(name);
    QVERIFY(old.contains("<br>"));

    const QByteArray fillerName = where + "/filler";
    const int filler = open(fillerName.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(filler >= 0);
    const QByteArray block(4096, 'f');
    while (write(filler, block.constData(), size_t(block.size())) > 0) {
    }
    QCOMPARE(errno, ENOSPC);
    close(filler);

    QStringList lines;
    for (int i = 0; i < 4000; ++i) lines << QStringLiteral("%1 行目の本文 <b>text</b>").arg(i);
    memo_->setPlainText(lines.join('\n'));
    const QStringList entries = QDir(mount).entryList(QDir::AllEntries | QDir::Hidden);
    shell_.calls.clear();
    Preview();
    QCOMPARE(errors_.messages, QStringList{QStringLiteral("ディスクがいっぱいです")});
    QVERIFY(shell_.calls.isEmpty());
    QCOMPARE(ReadFile(name), old);
    QCOMPARE(QDir(mount).entryList(QDir::AllEntries | QDir::Hidden), entries);

    QCOMPARE(unlink(fillerName.constData()), 0);
    errors_.messages.clear();
    Preview();
    QCOMPARE(errors_.messages, QStringList());
    QCOMPARE(shell_.calls.size(), 1);
    Edit("Edit2")->setText("roomy.htm");
    Preview();
    QVERIFY(ReadFile("roomy.htm").size() > 100000);
    QCOMPARE(ReadFile(name), ReadFile("roomy.htm"));
  }

  // A FIFO whose reader never reads: the preview gives up with a message instead of holding
  // the window, which goes on as before.
  void fifoThatIsNeverRead() {
    QCOMPARE(mkfifo("idle-fifo", 0666), 0);
    const int reader = open("idle-fifo", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    const auto closeReader = qScopeGuard([&] { close(reader); });
    QStringList lines;
    for (int i = 0; i < 10000; ++i) lines << QStringLiteral("%1 行目の本文").arg(i);
    memo_->setPlainText(lines.join('\n'));
    const QString text = memo_->toPlainText();
    Edit("Edit2")->setText("idle-fifo");

    const int descriptors = OpenDescriptors();
    Preview();
    QCOMPARE(errors_.messages, QStringList{QStringLiteral("I/O エラー (11)")});
    QVERIFY(shell_.calls.isEmpty());
    QCOMPARE(OpenDescriptors(), descriptors);
    QCOMPARE(memo_->toPlainText(), text);
    QVERIFY(!QApplication::overrideCursor());
  }

  void busyCursorWhileWriting() {
    QList<Qt::CursorShape> seen;
    form_->SetPageWriteFunction([&](int fd, const void* data, size_t size) {
      const QCursor* cursor = QApplication::overrideCursor();
      seen << (cursor ? cursor->shape() : Qt::ArrowCursor);
      return ::write(fd, data, size);
    });
    Edit("Edit2")->setText("busy.htm");
    Preview();
    QCOMPARE(seen, QList<Qt::CursorShape>{Qt::WaitCursor});
    QVERIFY(!QApplication::overrideCursor());
  }

  // A 100 MB body, Japanese and ASCII, some lines far longer than 4096 bytes: the page is
  // exactly the one built here line by line with ICU, and no line is cut.
  void hundredMegabyteBody() {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("windows-31j", &status);
    ucnv_setFallback(converter, false);
    const PageFrame frame;
    QCryptographicHash expected(QCryptographicHash::Sha256);
    expected.addData(frame.head);

    QString text = sample::MixedText(100'000'000);
    QVERIFY(text.endsWith(u'\n'));
    for (const QStringView line : QStringView(text).chopped(1).tokenize(u'\n'))
      expected.addData(Windows31J(converter, line.toString()) + "<br>\r\n");
    ucnv_close(converter);
    expected.addData(frame.foot);

    memo_->setPlainText(text);
    text = QString();
    Edit("Edit2")->setText("big.htm");
    Preview();
    QCOMPARE(errors_.messages, QStringList());
    QFile page("big.htm");
    QVERIFY(page.open(QIODevice::ReadOnly));
    QCryptographicHash written(QCryptographicHash::Sha256);
    QVERIFY(written.addData(&page));
    QCOMPARE(written.result().toHex(), expected.result().toHex());
  }

  // A line long enough that its layout keeps its shaped text between paints: typed into, split
  // and joined again, it wraps, places the caret and reaches the page exactly as the same text
  // laid out afresh.
  void longLineEditedInPlace() {
    QString line;
    while (line.size() < 30'000) line += QStringLiteral("<p>吾輩は猫である。名前はまだ無い。</p> ");
    memo_->setPlainText(QStringLiteral("first\n") + line + QStringLiteral("\nlast"));
    memo_->setFocus();
    QTextCursor cursor(memo_->document()->findBlockByNumber(1));
    cursor.setPosition(cursor.position() + 15'000);
    memo_->setTextCursor(cursor);
    QTest::keyClicks(memo_, QStringLiteral("XY"));
    QTest::keyClick(memo_, Qt::Key_Return);
    QTest::keyClick(memo_, Qt::Key_Backspace);
    QTest::keyClick(memo_, Qt::Key_Left);
    QTest::keyClick(memo_, Qt::Key_Delete);
    line.insert(15'000, u'X');
    QCOMPARE(memo_->document()->findBlockByNumber(1).text(), line);
    QCoreApplication::processEvents();

    // The block's visual lines, and the caret's line and offset in it.
    auto shown = [&] {
      const QTextBlock block = memo_->document()->findBlockByNumber(1);
      const QTextLayout* layout = block.layout();
      const int at = memo_->textCursor().position() - block.position();
      const QTextLine caretLine = layout->lineForTextPosition(at);
      return std::tuple(layout->lineCount(), caretLine.lineNumber(), caretLine.cursorToX(at));
    };
    const auto edited = shown();
    const int position = memo_->textCursor().position();
    const QString text = memo_->toPlainText();
    memo_->setPlainText(text);
    QTextCursor again(memo_->document());
    again.setPosition(position);
    memo_->setTextCursor(again);
    QCoreApplication::processEvents();
    QVERIFY(std::get<0>(edited) > 100);
    QCOMPARE(edited, shown());

    Edit("Edit2")->setText("long.htm");
    Preview();
    QCOMPARE(errors_.messages, QStringList());
    QVERIFY(ReadFile("long.htm")
                .contains("\r\n" + QStringEncoder("Shift_JIS").encode(line) + "<br>\r\n"));
  }

  void largeClipboardPaste() {
    QStringList lines;
    for (int i = 0; i < 200'000; ++i) lines << QString(50, QChar(u'字')) + QString::number(i);
    const QString text = lines.join(QLatin1Char('\n'));
    QGuiApplication::clipboard()->setText(text);
    QTest::mouseClick(form_->findChild<TClickLabel*>("Label7"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Memo1Busy(), 20000);
    QCOMPARE(memo_->document()->characterCount() - 1, text.size());
    QCOMPARE(memo_->toPlainText(), text);
  }
};

QTEST_MAIN(TestRobustness)
#include "test_robustness.moc"
