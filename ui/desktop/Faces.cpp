#include "Faces.h"

#include <QtGui/private/qfontdatabase_p.h>
#include <QFontDatabase>
#include <QHash>

namespace {

// The installed family that Qt's font matching takes the name for, by the family's own name or
// one of its others (a localised one), or nothing. Qt's public check, QFontDatabase::hasFamily,
// also runs the name through fontconfig's substitution rules, which the matching does not use,
// and so costs start-up time for nothing.
QString Matched(const QString& name) {
  // The font database is filled under Qt's lock; afterwards it only changes when fonts are
  // added, which this program never does.
  static const bool filled = !QFontDatabase::families().isEmpty();
  if (!filled) return QString();
  const QFontDatabasePrivate* fonts = QFontDatabasePrivate::instance();
  for (int i = 0; i < fonts->count; ++i) {
    const QtFontFamily* family = fonts->families[i];
    if (family->populated && family->count == 0) continue;  // no font is left under the name
    if (family->matchesFamilyName(name)) return family->name;
  }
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
