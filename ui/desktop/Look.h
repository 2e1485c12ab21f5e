#pragma once

#include <QColor>
#include <QFont>
#include <QPushButton>
#include <QString>
#include <QWidget>

// Small pieces of the windows' look that several windows share.

// The installed face that Qt draws the given one with: the face itself where the font database
// knows it, else its first substitute that is installed, else the face itself (Qt then asks the
// system). Found once per face.
QString DisplayFace(const QString& face);

// A font of the given face at a height in pixels, as the windows' layouts give them, named by
// its display face: a face the system lacks costs Qt a search for fallback fonts, for the
// missing name and for its substitute, in every script it draws, and draws nothing else.
inline QFont PixelFont(const QString& family, int pixels) {
  QFont font(DisplayFace(family));
  font.setPixelSize(pixels);
  return font;
}

// The colour a control draws its text in, whatever kind of control it is.
inline void SetTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(role, color);
  widget->setPalette(palette);
}

// The choosers' OK (the default button) and Cancel buttons.
struct TOkCancelButtons {
  QPushButton* Ok;
  QPushButton* Cancel;

  explicit TOkCancelButtons(QWidget* dialog)
      : Ok(new QPushButton(QStringLiteral("OK"), dialog)),
        Cancel(new QPushButton(QStringLiteral("キャンセル"), dialog)) {
    Ok->setObjectName(QStringLiteral("OkButton"));
    Ok->setDefault(true);
    Cancel->setObjectName(QStringLiteral("CancelButton"));
    Cancel->setAutoDefault(false);
  }
};
