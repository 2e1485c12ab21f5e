/*
 * Loads the toolbar and program icons from XPM pictures in the Qt resources.
 */
#include "Pictures.h"

#include <QPixmap>

QList<QIcon> ToolBarPictures() {
  QList<QIcon> pictures;
  // CreateToolBar1 picks pictures by index (4 is "left"), so new names go last.
  for (const char* name : {"font", "browser", "colours", "image-l", "left", "centre", "right"})
    pictures.append(QIcon(QPixmap(QStringLiteral(":/pictures/%1.xpm").arg(QLatin1String(name)))));
  return pictures;
}

QIcon ProgramIcon() { return QIcon(QPixmap(QStringLiteral(":/pictures/sheetloom.xpm"))); }
