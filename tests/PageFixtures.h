#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include "PageSettings.h"

// The page settings of the window as it starts.
inline PageSettings InitialSettings() {
  PageSettings s;
  s.Title = QStringLiteral("タイトル");
  s.Width = QStringLiteral("650");
  s.FontName = QStringLiteral("ＭＳ ゴシック");
  s.FontSize = 12;
  s.TextColour = {0, 0, 0};
  s.BackgroundColour = {255, 255, 255};
  return s;
}

// A file's bytes; a file that cannot be read reads as empty.
inline QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray Fixture(const char* name) {
  QFile file(QStringLiteral(SHEETLOOM_FIXTURES "/") + QLatin1String(name));
  if (!file.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", name);
  return file.readAll();
}

// Lines as the page file holds them, each ended by CR LF.
inline QByteArray Joined(const QList<QByteArray>& lines) {
  QByteArray all;
  for (const QByteArray& line : lines) all += line + "\r\n";
  return all;
}

inline int OpenDescriptors() { return int(QDir(QStringLiteral("/proc/self/fd")).count()); }
