/*
 * Picks the address that help opens: one that was set wins, then a page that exists on disk, then
 * the fallback. The two public functions differ only in the build-time address they pass in; both
 * try the same candidates from the program's folder.
 */
#include "HelpPage.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "Addresses.h"
#include "ShellService.h"

namespace {

const QStringList kCandidates = {QStringLiteral(SHEETLOOM_HELP_PAGE_FROM_PROGRAM),
                                 QStringLiteral(SHEETLOOM_HELP_PAGE_FROM_BUILT_PROGRAM)};

}  // namespace

QString ResolveHelpAddress(const QString& setting, const QString& programDirectory,
                           const QStringList& candidates, const QString& fallback) {
  if (!setting.isEmpty()) return setting;
  for (const QString& candidate : candidates) {
    const QFileInfo page(QDir(programDirectory), candidate);
    if (page.isFile())
      return QString::fromLatin1(QUrl::fromLocalFile(QDir::cleanPath(page.absoluteFilePath()))
                                     .toEncoded(QUrl::FullyEncoded));
  }
  return fallback;
}

QString HelpPageAddress() {
  // The same address is passed twice: with its flag set it is returned at once, otherwise it
  // serves only after no candidate was a file.
  return ResolveHelpAddress(
      SHEETLOOM_HELP_PAGE_ADDRESS_IS_SET ? QStringLiteral(SHEETLOOM_HELP_PAGE_ADDRESS) : QString(),
      ProgramDirectory(), kCandidates, QStringLiteral(SHEETLOOM_HELP_PAGE_ADDRESS));
}

QString OnlineHelpAddress() {
  return ResolveHelpAddress(
      SHEETLOOM_ONLINE_HELP_ADDRESS_IS_SET ? QStringLiteral(SHEETLOOM_ONLINE_HELP_ADDRESS)
                                           : QString(),
      ProgramDirectory(), kCandidates, QStringLiteral(SHEETLOOM_ONLINE_HELP_ADDRESS));
}
