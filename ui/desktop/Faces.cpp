#include "Faces.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>

namespace {

// The installed family that Qt's font matching takes the name for, by the family's own name or
// one of its others (a localised one), or nothing.
QString Matched(const QString& name) {
  // The families by their own names, found without asking fontconfig anything: the font
  // database is filled once, and afterwards only changes when fonts are added, which this
  // program never does. (A family of several foundries is listed once for each, as "Name
  // [Foundry]".)
  static const QHash<QString, QString> families = [] {
    QHash<QString, QString> byName;
    for (QString family : QFontDatabase::families()) {
      if (const qsizetype foundry = family.indexOf(u" ["); foundry > 0 && family.endsWith(u']'))
        family.truncate(foundry);
      byName.insert(family.toCaseFolded(), family);
    }
    return byName;
  }();
  if (const auto found = families.constFind(name.toCaseFolded()); found != families.cend())
    return *found;
  // Another name of an installed family: the family Qt draws it in is the one it has.
  if (QFontDatabase::hasFamily(name)) return QFontInfo(QFont(name)).family();
  return QString();
}

// Qt draws a face with the first of the face and its substitutes that it matches.
QString Resolve(const QString& face) {
  if (!Matched(face).isEmpty()) return face;
  for (const QString& substitute : QFont::substitutes(face))
    if (const QString family = Matched(substitute); !family.isEmpty()) return family;
  return face;
}

}  // namespace

QString DisplayFace(const QString& face) {
  static QHash<QString, QString> resolved;
  auto found = resolved.constFind(face);
  if (found == resolved.cend()) found = resolved.insert(face, Resolve(face));
  return *found;
}
