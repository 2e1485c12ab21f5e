#pragma once

#include <QDialog>
#include <QFont>
#include <QFontDatabase>
#include <QList>
#include <QString>

#include "FontValue.h"

class QCheckBox;
class QComboBox;
class QFontDialog;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;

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
