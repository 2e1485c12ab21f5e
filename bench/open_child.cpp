// An opening child, on the X server it is given: the program's own start-up (the same code as
// main) on a page, or on a draft it is offered (answered 「はい」 as soon as it is asked), or a
// plain QPlainTextEdit of the window's size and font given the page's text by setPlainText.
// Prints, on one line: the milliseconds from the start until the window's first frame, until
// the whole text is in and the window answers again (for a draft: from the answer), and the
// peak resident memory in bytes.
// Usage: open_child sheetloom PAGE CHARS | open_child draft CHARS | open_child qt PAGE CHARS
// CHARS: the characters the editor holds once the text is in.
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "Clipboard.h"
#include "NoShell.h"
#include "PageReader.h"
#include "Program.h"
#include "Startup.h"
#include "Unit1.h"
#include "WindowTiming.h"

namespace {

double NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

const double started = NowMs();
double firstFrame = -1;
double answered = -1;  // the draft's question

long long PeakResident() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
  return 0;
}

class FirstFrame : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && firstFrame < 0) {
      watched->removeEventFilter(this);
      QTimer::singleShot(0, [] { firstFrame = NowMs() - started; });
    }
    return false;
  }
};
FirstFrame firstFrameFilter;

// Once the editor holds `chars` characters and the window answers again, the figures and the end.
void EndWhenIn(QWidget& window, QPlainTextEdit& editor, qint64 chars) {
  auto* poll = new QTimer(&window);
  poll->setInterval(1);
  QObject::connect(poll, &QTimer::timeout, &window, [&window, &editor, chars, poll] {
    if (firstFrame < 0 || editor.document()->characterCount() - 1 < chars) return;
    poll->stop();
    Responsive(window);
    const double in = NowMs() - (answered >= 0 ? answered : started);
    std::printf("%.1f %.1f %lld\n", firstFrame, in, PeakResident());
    std::fflush(stdout);
    _exit(0);
  });
  poll->start();
}

void AnswerTheDraftQuestion() {
  auto* poll = new QTimer(qApp);
  poll->setInterval(2);
  QObject::connect(poll, &QTimer::timeout, [poll] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (!box || !box->isVisible() || box->objectName() != QStringLiteral("DraftQuestion"))
        continue;
      poll->stop();
      answered = NowMs();
      box->button(QMessageBox::Yes)->click();
      return;
    }
  });
  poll->start();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) return 2;
  // A run that never gets there (no draft to offer, say) prints nothing.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::minutes(5));
    _exit(1);
  }).detach();
  const bool plain = std::strcmp(argv[1], "qt") == 0;
  const bool draft = std::strcmp(argv[1], "draft") == 0;
  const qint64 chars = QByteArray(argv[argc - 1]).toLongLong();
  if (!plain) {
    // The program's own command line: the page, or nothing for a draft.
    std::vector<char*> args{argv[0]};
    if (!draft) args.push_back(argv[2]);
    args.push_back(nullptr);
    return RunProgram(int(args.size()) - 1, args.data(), [&](QMainWindow& window) {
      window.installEventFilter(&firstFrameFilter);
      if (draft) AnswerTheDraftQuestion();
      EndWhenIn(window, *window.findChild<QPlainTextEdit*>(QStringLiteral("Memo1")), chars);
    });
  }
  QApplication app(argc, argv);
  ConfigureApplication();
  OpenedPage page = ReadPageFile(QFile::decodeName(argv[2]));
  if (!page.IsRead()) return 1;
  NoShell shell;
  TQtClipboard clipboard;
  TForm1 form(shell, clipboard);
  QPlainTextEdit editor;
  editor.setFont(form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->font());
  editor.setGeometry(form.geometry());
  editor.setWindowState(Qt::WindowMaximized);
  editor.setPlainText(page.Body);
  page.Body.clear();
  editor.installEventFilter(&firstFrameFilter);
  editor.show();
  EndWhenIn(editor, editor, chars);
  return app.exec();
}
