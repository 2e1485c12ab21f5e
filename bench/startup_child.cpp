// A start-up child: runs one start-up and, once the main window's first frame is painted,
// prints the CLOCK_MONOTONIC time in nanoseconds and ends without tearing anything down.
// Built three ways: the real program's start-up (STARTUP_PROGRAM), a comparable editor window
// (STARTUP_EDITOR) and a bare QMainWindow (neither).
#include <unistd.h>

#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>
#include <ctime>

#ifdef STARTUP_PROGRAM
#include "Program.h"
#else
#include <QFont>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QToolButton>
#endif

namespace {

[[noreturn]] void PrintTimeAndExit() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
  std::fflush(stdout);
  _exit(0);
}

// The window's paint event starts its first frame; the zero timer fires once the whole frame
// (children included) is painted and flushed.
class EndAtFirstFrame : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !armed_) {
      armed_ = true;
      QTimer::singleShot(0, [] { PrintTimeAndExit(); });
    }
    return false;
  }

 private:
  bool armed_ = false;
};

EndAtFirstFrame endAtFirstFrame;

#ifdef STARTUP_EDITOR
// About what the main window holds: two toolbars of 37 controls with Japanese captions and a
// plain-text editor in a Japanese font.
void FillEditorWindow(QMainWindow& window) {
  static const char16_t* const captions[] = {
      u"貼り付け", u"ブラウザ", u"背景色",     u"フォント", u"文字列の幅",
      u"タイトル", u"背景画像", u"ファイル名", u"ヘルプ",   u"バージョン情報"};
  window.setFont(QFont(QStringLiteral("IPAPGothic"), 9));
  int made = 0;
  for (int bar = 0; bar < 2; ++bar) {
    auto* toolBar = window.addToolBar(QStringLiteral("bar%1").arg(bar));
    if (bar == 1) window.insertToolBarBreak(toolBar);
    const int count = bar == 0 ? 19 : 18;
    for (int i = 0; i < count; ++i, ++made) {
      const QString caption = QString::fromUtf16(captions[made % 10]);
      if (i % 2) {
        auto* button = new QToolButton;
        button->setText(caption);
        toolBar->addWidget(button);
      } else {
        toolBar->addWidget(new QLabel(caption));
      }
    }
  }
  auto* editor = new QPlainTextEdit;
  editor->setFont(QFont(QStringLiteral("IPAGothic"), 12));
  window.setCentralWidget(editor);
}
#endif

}  // namespace

int main(int argc, char* argv[]) {
#ifdef STARTUP_PROGRAM
  return RunProgram(argc, argv,
                    [](QMainWindow& window) { window.installEventFilter(&endAtFirstFrame); });
#else
  QApplication app(argc, argv);
  QMainWindow window;
#ifdef STARTUP_EDITOR
  FillEditorWindow(window);
#endif
  window.setGeometry(441, 310, 1016, 664);
  window.setWindowState(Qt::WindowMaximized);
  window.installEventFilter(&endAtFirstFrame);
  window.show();
  return app.exec();
#endif
}
