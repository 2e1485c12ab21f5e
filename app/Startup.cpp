/*
 * Gives the application object its translator, font substitutes and desktop identity, and fills in
 * the TApplication frame that the error box takes its caption from. It works on qApp, so
 * QApplication must be made first.
 */
#include "Startup.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

#include "Application.h"
#include "Composition.h"
#include "DescriptorReserve.h"
#include "HelpPage.h"
#include "Version.h"

namespace {

// The page's face names are Windows names; render them with an installed Japanese font.
void SubstituteJapaneseFaces() {
  // The order is the preference: Qt tries the names from left to right.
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

void ConfigureApplication() {
  // installTranslator does not take ownership; the parent qApp deletes the translator. If the load
  // fails, it is not installed and Qt's own texts stay untranslated.
  auto* qtTranslation = new QTranslator(qApp);
  if (qtTranslation->load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(qtTranslation);
  SubstituteJapaneseFaces();
  WatchComposition();

  TApplication& application = TApplication::Instance();
  application.HelpFile = HelpPageAddress();
  application.Title = QStringLiteral("Sheetloom");
  // Lets the desktop match the window with the installed desktop entry and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral(SHEETLOOM_APP_ID));
  TakeDescriptorReserve();
}
