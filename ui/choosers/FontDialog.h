#pragma once

#include <QDialog>
#include <QFont>
#include <QFontDatabase>
#include <QList>
#include <QString>

#include "ColorValue.h"

class QCheckBox;
class QComboBox;
class QFontDialog;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;

// A height in pixels as whole points at the given logical dots per inch, rounded.
int PixelsToPoints(int pixels, double dpi);
// A size in points as whole pixels, rounded; it stays within an int however large the size is.
int PointsToPixels(qint64 points, double dpi);

// A font as the windows keep it: face, height in pixels, style, script and a colour that may be
// a reference to the system's window-text colour.
struct TFontValue {
  QString Name;
  int Height = 16;
  // Above 0: the size in points, which Height then only approximates. A page read back keeps
  // its size so, on any screen.
  int Points = 0;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  // The character set; Qt draws every character with whichever installed font has it, so the
  // script is kept with the font but does not change how the text is drawn.
  QFontDatabase::WritingSystem Script = QFontDatabase::Any;
  TColorValue Color;

  // Face, size and style.
  QFont ToQFont() const;
  // Whole points at the given logical dots per inch.
  int PointSize(double dpi) const;

  friend bool operator==(const TFontValue&, const TFontValue&) = default;
};

// Gives the widget the font, named by the installed face that draws it, and draws its text in
// the font's colour as it is now on the windows' light face.
void ApplyFont(QWidget& widget, const TFontValue& font);

// The font chooser over the screen fonts: face, style, size, strike-out, underline, the colour
// list (the 16 standard colours, and the font's own colour where it is none of them) and the
// script list. Qt's font dialog lists the faces and sizes and the writing systems,
// which are the script list; the style list offers the four styles of every face, since Qt
// draws bold and italic for faces that have no such variant of their own. It keeps its own
// font, and starts each showing from it.
class TFontDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TFontDialog(QWidget* parent = nullptr);

  // Shows the dialog modally, preselecting the current font. When the user confirms, the font
  // takes the chosen face, height and style; the chosen script only when the script list was
  // changed or another face chosen; the chosen colour only when the colour list was changed
  // during this showing. Returns whether the user confirmed; cancelling changes nothing.
  bool Execute();

  const TFontValue& Font() const { return font_; }
  void SetFont(const TFontValue& font) { font_ = font; }

  // "ＭＳ ゴシック", 16 pixels (12 points), regular, Shift-JIS, the system's window-text colour.
  static TFontValue InitialFont();
  // The 16 standard colours of the colour list, with the names it shows.
  static const QList<std::pair<QString, QColor>>& StandardColors();

  void accept() override;

 private:
  void Preselect();
  void FillColorList();
  int ChosenPointSize() const;
  QFontDatabase::WritingSystem ChosenScript(const QString& family) const;
  QString ChosenFamily() const;
  void UpdateSample();

  TFontValue font_;
  QFontDialog* faces_;
  QLineEdit* familyEdit_;
  QListView* familyList_;
  QLineEdit* sizeEdit_;
  QComboBox* scriptBox_;
  QLineEdit* styleEdit_;
  QListWidget* styleList_;
  QCheckBox* strikeOut_;
  QCheckBox* underline_;
  QComboBox* colorBox_;
  QList<TColorValue> colorValues_;
  QLabel* sample_;

  // What this showing started with, to tell what the user changed.
  QString shownFamily_;
  int shownPointSize_ = 0;
  bool scriptChanged_ = false;
  bool colorChanged_ = false;
};
