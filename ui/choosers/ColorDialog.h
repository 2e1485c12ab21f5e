#pragma once

#include <QColor>
#include <QDialog>
#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QSpinBox;
class TColorMatrix;
class TLuminanceBar;

// A grid of colour cells to pick from, with one selected cell (or none).
class TColorWell : public QWidget {
  Q_OBJECT

 public:
  TColorWell(int rows, int columns, QWidget* parent = nullptr);

  int Count() const { return int(colors_.size()); }
  QColor ColorAt(int index) const { return colors_.at(index); }
  void SetColorAt(int index, const QColor& color);
  const QList<QColor>& Colors() const { return colors_; }

  int Selected() const { return selected_; }
  void SetSelected(int index);  // -1: none
  QRect CellRect(int index) const;

  QSize sizeHint() const override;

 signals:
  // The user picked the cell, by mouse or keyboard.
  void Picked(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Pick(int index);

  int rows_;
  int columns_;
  QList<QColor> colors_;
  int selected_ = -1;
};

// The colour chooser: the 48 basic colours and 16 custom colours, and behind
// "色の作成(D) >>" a picker that defines custom colours. It keeps its current colour (white at
// start, then the last confirmed one) and its custom colours for as long as it lives.
class TColorDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TColorDialog(QWidget* parent = nullptr);

  // Shows the dialog modally, folded, with the current colour preselected. True when the user
  // confirmed; the chosen colour is then the current colour. Cancelling changes nothing.
  bool Execute();

  QColor Color() const { return color_; }
  const QList<QColor>& CustomColors() const;

  // The 48 basic colours, row by row.
  static const QList<QColor>& BasicColors();

 private:
  void Unfold();
  void SetChosen(const QColor& color);
  void SetChosenHsl(int hue, int saturation, int luminance);
  void ShowChosen();
  void SelectMatchingCell();
  void AddToCustomColors();

  QColor color_{Qt::white};
  QColor chosen_{Qt::white};
  // The picker's hue, saturation and luminance on the 0..240 scale of the standard chooser; held
  // apart from the colour so that a grey keeps the hue the user had.
  int hue_ = 0;
  int saturation_ = 0;
  int luminance_ = 240;
  int nextCustom_ = 0;

  TColorWell* basic_;
  TColorWell* custom_;
  QPushButton* define_;
  QWidget* picker_;
  TColorMatrix* matrix_;
  TLuminanceBar* luminanceBar_;
  QLabel* sample_;
  QSpinBox* hueBox_;
  QSpinBox* saturationBox_;
  QSpinBox* luminanceBox_;
  QSpinBox* redBox_;
  QSpinBox* greenBox_;
  QSpinBox* blueBox_;
};
