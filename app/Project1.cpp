// Start-up: the application object, its settings, the main window, then the event loop.
#include <QApplication>
#include <csignal>

#include "Clipboard.h"
#include "Pictures.h"
#include "ShellService.h"
#include "Startup.h"
#include "Unit1.h"
#include "Unit2.h"

int main(int argc, char* argv[]) {
  // A page file that is a pipe whose reader went away must fail the write, not end the program.
  std::signal(SIGPIPE, SIG_IGN);

  QApplication app(argc, argv);
  ConfigureApplication();
  QApplication::setWindowIcon(ProgramIcon());

  TXdgShellService shell;
  TQtClipboard clipboard;
  TForm1 Form1(shell, clipboard);
  TAboutBox AboutBox(shell, &Form1);
  Form1.SetAboutBox(&AboutBox);
  Form1.show();
  // Closing the main window, the last one shown, ends the loop; nothing is asked or kept.
  return app.exec();
}
