// Start-up: the command line, the application object, its settings, the main window, then the
// event loop.
#include "Program.h"

#include <QApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "Clipboard.h"
#include "CommandLine.h"
#include "Draft.h"
#include "Pictures.h"
#include "ShellService.h"
#include "Startup.h"
#include "Unit1.h"
#include "Unit2.h"

namespace {

QtMessageHandler previousHandler = nullptr;

// What Qt says while the application object is made, kept back until it is known whether the
// window system could be reached.
struct HeldMessage {
  QtMsgType type;
  QByteArray file, function, category;
  int line;
  QString text;
};
std::vector<HeldMessage> heldMessages;
std::mutex heldMutex;  // Qt may start threads of its own meanwhile

// A display that is named but cannot be reached makes Qt explain its failed attempts and end
// the program with a fatal message and a core; a user is better served by one line and exit
// status 1.
void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
  if (type == QtFatalMsg) {
    std::fputs("sheetloom: cannot open a display: no window system could be reached\n", stderr);
    std::_Exit(1);
  }
  const std::lock_guard lock(heldMutex);
  heldMessages.push_back(
      {type, context.file, context.function, context.category, context.line, message});
}

// Start-up went on: what Qt said meanwhile is said after all.
void ReleaseHeldMessages() {
  qInstallMessageHandler(previousHandler);
  std::vector<HeldMessage> held;
  {
    const std::lock_guard lock(heldMutex);
    held.swap(heldMessages);
  }
  for (const HeldMessage& message : held) {
    const auto chars = [](const QByteArray& bytes) {
      return bytes.isNull() ? nullptr : bytes.constData();
    };
    const QMessageLogContext context(chars(message.file), message.line, chars(message.function),
                                     chars(message.category));
    if (previousHandler) previousHandler(message.type, context, message.text);
  }
}

}  // namespace

int RunProgram(int argc, char* argv[], const std::function<void(QMainWindow&)>& shown) {
  // A page file that is a pipe whose reader went away must fail the write, not end the program.
  std::signal(SIGPIPE, SIG_IGN);

  const TCommandLine commandLine = ParseCommandLine({argv + 1, argv + argc});
  switch (commandLine.action) {
    case TCommandLine::Action::Help:
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    case TCommandLine::Action::Version:
      std::fputs(VersionText().c_str(), stdout);
      return 0;
    case TCommandLine::Action::Error:
      std::fprintf(stderr, "sheetloom: %s (see 'sheetloom --help')\n", commandLine.error.c_str());
      return 2;
    case TCommandLine::Action::Run:
      break;
  }
  if (const std::string missing = MissingDisplay(commandLine, ProcessEnvironment);
      !missing.empty()) {
    std::fprintf(stderr, "sheetloom: %s\n", missing.c_str());
    return 1;
  }

  previousHandler = qInstallMessageHandler(StartupMessageHandler);
  QApplication app(argc, argv);  // takes Qt's own options out of argv
  ReleaseHeldMessages();
  ConfigureApplication();
  QApplication::setWindowIcon(ProgramIcon());

  TXdgShellService shell;
  TQtClipboard clipboard;
  TForm1 Form1(shell, clipboard);
  TAboutBox AboutBox(shell, &Form1);
  Form1.SetAboutBox(&AboutBox);
  Form1.show();
  // The window's draft is kept while it runs; one left by a run that did not end by closing
  // the window is offered once the window shows.
  TDraftKeeper draft(Form1);
  draft.HandleTerminationSignals();
  QTimer::singleShot(0, &draft, &TDraftKeeper::OfferRestore);
  if (shown) shown(Form1);
  // Closing the main window, the last one shown, ends the loop and removes the draft; nothing
  // is asked or kept.
  return app.exec();
}
