#pragma once

#include <QString>
#include <QStringList>

// The address to open for help. A packager's address is used as it was set. Otherwise the
// first of the candidate paths (relative to the program's folder) that names an existing file
// gives a file URL; with none there, the fallback address.
QString ResolveHelpAddress(const QString& setting, const QString& programDirectory,
                           const QStringList& candidates, const QString& fallback);

// The help addresses of this program, found afresh at each call: the installed page, or the
// build tree's copy when the program runs from there.
QString HelpPageAddress();
QString OnlineHelpAddress();
