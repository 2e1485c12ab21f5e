// Start-up: the command line, the application object, its settings, the main window, then the
// event loop.
#include "Program.h"

#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Application.h"
#include "Clipboard.h"
#include "CommandLine.h"
#include "DraftKeeper.h"
#include "FirstFrame.h"
#include "PageReader.h"
#include "Pictures.h"
#include "ShellService.h"
#include "Startup.h"
#include "StartupMessages.h"
#include "Unit1.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A message on one line of the terminal.
QByteArray OneLine(const QString& text) { return OneLineText(text).toLocal8Bit(); }

// A page that is not opened has had its line on the terminal; where a person sees the windows
// (a platform that draws nowhere has nobody to answer a box), the error box says the same in
// Japanese.
void ShowRefusal(const QString& pageName, const QString& message) {
  const QString platform = QGuiApplication::platformName();
  if (platform == u"offscreen" || platform == u"minimal") return;
  QApplication::setWindowIcon(ProgramIcon());
  TApplication::Instance().ShowError(
      u"「%1」を開けません\n%2"_s.arg(OneLineText(pageName), message));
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
  // The page is read before anything else, so that a page that is refused is refused alike
  // with a display or without, and before any window: without a display, with its line alone.
  OpenedPage page;
  QString pageName;
  if (commandLine.hasPage) {
    pageName = QFile::decodeName(QByteArray::fromStdString(commandLine.page));
    // A name the system's encoding cannot carry would be written back under another name.
    if (QFile::encodeName(pageName).toStdString() != commandLine.page) {
      page.Refusal = pageName + u": the file name is not valid in the system's encoding"_s;
      page.Message = u"ファイル名がシステムの文字コードに合いません"_s;
    } else {
      page = ReadPageFile(pageName);
    }
  }
  const bool pageRefused = !page.IsRead();
  SetStartupPageRefused(pageRefused);
  if (pageRefused) std::fprintf(stderr, "sheetloom: %s\n", OneLine(page.Refusal).constData());
  if (const std::string missing = MissingDisplay(commandLine, ProcessEnvironment);
      !missing.empty()) {
    if (pageRefused) return 2;
    std::fprintf(stderr, "sheetloom: %s\n", missing.c_str());
    return 1;
  }

  // Reading the font configuration is a large part of the work before the first frame and needs
  // nothing of Qt's, so it runs while the application object reaches the window system.
  // fontconfig reads it once, for whichever thread asks first; Qt's font database then finds it
  // read.
  std::jthread fontConfiguration([] { FcInit(); });

  // QApplication sees Qt's own options only: the page name is no option of Qt's, even where
  // it looks like one.
  std::vector<char*> qtArgv{argv[0]};
  for (const std::size_t at : commandLine.qtArguments) qtArgv.push_back(argv[at + 1]);
  int qtArgc = int(qtArgv.size());
  qtArgv.push_back(nullptr);
  HoldStartupMessages();
  QApplication app(qtArgc, qtArgv.data());
  ReleaseHeldMessages();
  ConfigureApplication();

  fontConfiguration.join();
  if (pageRefused) {
    ShowRefusal(pageName, page.Message);
    return 2;
  }

  TXdgShellService shell;
  TQtClipboard clipboard;
  TForm1 Form1(shell, clipboard);
  if (commandLine.hasPage) {
    QString message;
    const QString cannot = Form1.LoadPage(page.Settings, std::move(page.Body), pageName, &message);
    if (!cannot.isEmpty()) {
      std::fprintf(stderr, "sheetloom: %s cannot be edited here: %s\n",
                   OneLine(u'\'' + pageName + u'\'').constData(), OneLine(cannot).constData());
      ShowRefusal(pageName, message);
      return 2;
    }
  }
  Form1.show();
  // The icon and the about box are no part of the first frame: they come right after it. Every
  // later window takes the main window's icon, and a window shown meanwhile (the question
  // about a draft) is given it then.
  new AfterFirstFrame(Form1, [&Form1] {
    Form1.TakeIcon();
    QApplication::setWindowIcon(Form1.windowIcon());
    Form1.MakeAboutBox();
  });
  // The window's draft is kept while it runs; one left by a run that did not end by closing
  // the window is offered once the window shows. A window opened on a page is that page: the
  // drafts wait for a start without one, so that an answer never replaces what was opened.
  TDraftKeeper draft(Form1);
  draft.HandleTerminationSignals();
  if (!commandLine.hasPage) QTimer::singleShot(0, &draft, &TDraftKeeper::OfferRestore);
  if (shown) shown(Form1);
  // Closing the main window, the last one shown, ends the loop and removes the draft; nothing
  // is asked or kept.
  return app.exec();
}
