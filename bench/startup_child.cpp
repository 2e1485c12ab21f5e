// Starts up and exits at the first paint of the main window: Sheetloom's start-up when built
// with SHEETLOOM_FORM, a bare QMainWindow otherwise.
#include <QApplication>
#include <QMainWindow>

#ifdef SHEETLOOM_FORM
#include "Clipboard.h"
#include "ShellService.h"
#include "Startup.h"
#include "Unit1.h"
#endif

namespace {

class QuitOnFirstPaint : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) QCoreApplication::exit(0);
    return false;
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QuitOnFirstPaint quit;
#ifdef SHEETLOOM_FORM
  ConfigureApplication();
  TXdgShellService shell;
  TQtClipboard clipboard;
  TForm1 window(shell, clipboard);
#else
  QMainWindow window;
  window.resize(1016, 664);
#endif
  window.installEventFilter(&quit);
  window.show();
  return app.exec();
}
