#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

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

// The page of every character: every BMP code unit (the surrogate halves each alone) and
// astral characters of several planes and kinds, in every text field, and one to a body line.
inline PageSettings EveryCharacterSettings() {
  const auto units = [](char32_t first, char32_t last) {
    QString s;
    for (char32_t c = first; c <= last; ++c) s += QChar(char16_t(c));
    return s;
  };
  static const char32_t astral[] = {0x10000, 0x1D11E, 0x1F600, 0x1FFFE, 0x20000, 0x20B9F, 0x2A6D6,
                                    0x2FFFF, 0x3134A, 0xE0001, 0xE01EF, 0xF0000, 0xFFFFD, 0x10FFFF};
  // Low halves before high ones, so that no two of them make a pair.
  QString all =
      units(0, 0xD7FF) + units(0xDC00, 0xDFFF) + units(0xD800, 0xDBFF) + units(0xE000, 0xFFFF);
  QStringList lines;
  for (QChar c : all) lines << QString(c);
  for (char32_t c : astral) {
    lines << QString::fromUcs4(&c, 1);
    all += lines.last();
  }
  PageSettings s = InitialSettings();
  s.Title = s.FontName = s.Width = s.BackgroundImage = all;
  s.BodyLines = lines;
  return s;
}

inline int OpenDescriptors() { return int(QDir(QStringLiteral("/proc/self/fd")).count()); }
