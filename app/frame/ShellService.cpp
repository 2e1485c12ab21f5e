#include "ShellService.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

void TXdgShellService::ShellExecute(QWidget*, const QString&, const QString& target, const QString&,
                                    const QString& directory, int) {
  // The page was written relative to the current directory: hand the opener its full path,
  // since the opener runs in the program's directory.
  const QFileInfo file(target);
  const QString argument = file.exists() ? file.absoluteFilePath() : target;
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (!opener.isEmpty()) {
    QProcess::startDetached(opener, {argument}, directory);
    return;
  }
  QDesktopServices::openUrl(file.exists() ? QUrl::fromLocalFile(argument)
                                          : QUrl::fromUserInput(argument));
}

QString ProgramDirectory() { return QCoreApplication::applicationDirPath() + QDir::separator(); }

void ShellOpen(TShellService& shell, QWidget* owner, const QString& target) {
  shell.ShellExecute(owner, QStringLiteral("open"), target, QString(), ProgramDirectory(),
                     SW_SHOWDEFAULT);
}
