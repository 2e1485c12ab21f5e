// Start-up: the application object, its settings, the main window, then the event loop.
#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>
#include <csignal>

#include "Addresses.h"
#include "Application.h"
#include "ShellService.h"
#include "Unit1.h"
#include "Unit2.h"

namespace {

// The page's face names are Windows names; render them with an installed Japanese font.
void SubstituteJapaneseFaces() {
  const QStringList gothic = {QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans Mono CJK JP"),
                              QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL Gothic")};
  const QStringList proportional = {QStringLiteral("IPAPGothic"),
                                    QStringLiteral("Noto Sans CJK JP"),
                                    QStringLiteral("VL PGothic"), QStringLiteral("IPAGothic")};
  QFont::insertSubstitutions(QStringLiteral("ＭＳ ゴシック"), gothic);
  QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), proportional);
  QFont::insertSubstitutions(QStringLiteral("MS UI Gothic"), proportional);
}

}  // namespace

int main(int argc, char* argv[]) {
  // A page file that is a pipe whose reader went away must fail the write, not end the program.
  std::signal(SIGPIPE, SIG_IGN);

  QApplication app(argc, argv);
  QTranslator qtTranslation;
  if (qtTranslation.load(QStringLiteral("qtbase_ja"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTranslation);
  SubstituteJapaneseFaces();

  TApplication& application = Application();
  application.HelpFile = QStringLiteral(SHEETLOOM_HELP_PAGE_ADDRESS);
  application.Title = QStringLiteral("Sheetloom");

  TXdgShellService shell;
  TForm1 Form1(shell);
  TAboutBox AboutBox(shell, &Form1);
  Form1.show();
  return app.exec();
}
