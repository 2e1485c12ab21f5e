#include "Look.h"

#include <QFontDatabase>
#include <QHash>

namespace {

// The face as the font database lists it under its own name (a face with several foundries
// is listed once for each, as "Face [Foundry]"), or nothing.
QString Listed(const QStringList& families, const QString& face) {
  for (const QString& family : families) {
    const qsizetype foundry = family.indexOf(QLatin1String(" ["));
    const QString name = foundry < 0 ? family : family.first(foundry);
    if (name.compare(face, Qt::CaseInsensitive) == 0) return name;
  }
  return QString();
}

// Qt takes the first of the face and its substitutes that the font database has under its
// name or another name (a localised one). A face known only by another name, which hasFamily
// finds (or that fontconfig maps to an installed face), leaves the choice to Qt.
QString Resolve(const QString& face) {
  const QStringList families = QFontDatabase::families();
  if (!Listed(families, face).isEmpty() || QFontDatabase::hasFamily(face)) return face;
  for (const QString& substitute : QFont::substitutes(face)) {
    if (const QString listed = Listed(families, substitute); !listed.isEmpty()) return listed;
    if (QFontDatabase::hasFamily(substitute)) return face;
  }
  return face;
}

}  // namespace

QString DisplayFace(const QString& face) {
  static QHash<QString, QString> resolved;
  auto found = resolved.constFind(face);
  if (found == resolved.cend()) found = resolved.insert(face, Resolve(face));
  return *found;
}
