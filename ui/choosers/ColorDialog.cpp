/*
 * Lets the user choose a colour from a grid of basic cells, a grid of custom cells or a fold-out
 * picker with a hue and saturation field, a luminance strip and number boxes. Input reaches the
 * dialog as signals and ends in SetChosen for a colour given as RGB, or SetChosenHsl for one given
 * as hue, saturation and luminance. Both update the chosen colour together with its three HSL
 * numbers, then call ShowChosen, which writes them back to the picker without setting off the
 * boxes' signals again. Execute starts from the stored colour and replaces it only when the dialog
 * is accepted.
 */
#include "ColorDialog.h"

#include <qdrawutil.h>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

#include "OkCancelButtons.h"

namespace {

constexpr int kCellWidth = 25;
constexpr int kCellHeight = 21;
constexpr int kHueSteps = 240;  // hue runs 0..239, saturation and luminance 0..240
constexpr int kScaleMax = 240;

// Converts the picker's whole-number scales to Qt's 0 to 1 range. Hue is divided by 240 although
// it ends at 239, so the last step stays just short of a full turn back to red. Hue 80, saturation
// 240, luminance 120 gives a third of the circle at full strength: pure green.
QColor FromHsl(int hue, int saturation, int luminance) {
  return QColor::fromHslF(float(hue) / kHueSteps, float(saturation) / kScaleMax,
                          float(luminance) / kScaleMax);
}

}  // namespace

// The hue (across) and saturation (down) field of the picker, at middle luminance.
class TColorMatrix : public QWidget {
  Q_OBJECT

 public:
  explicit TColorMatrix(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ColorMatrix"));
    // The field has fewer pixels than the scales have steps (176 across for 240 hues, 188 down for
    // 241 saturations), so the mouse skips some values that the number boxes can still reach.
    setFixedSize(176, 188);
    setCursor(Qt::CrossCursor);
  }
  // Emits nothing, so the dialog can call it in answer to Moved without starting a loop.
  void SetPosition(int hue, int saturation) {
    hue_ = hue;
    saturation_ = saturation;
    update();
  }

 signals:
  // Reports where the user points. The cross hair itself moves only when the dialog calls
  // SetPosition in return.
  void Moved(int hue, int saturation);

 protected:
  void paintEvent(QPaintEvent*) override {
    // The field is computed pixel by pixel once, at the first paint, when the image is still
    // empty. It can be reused afterwards because its luminance is fixed and the chosen colour
    // affects only the cross hair.
    if (field_.size() != size()) {
      field_ = QImage(size(), QImage::Format_RGB32);
      for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x)
          field_.setPixel(x, y, FromHsl(HueAt(x), SaturationAt(y), kScaleMax / 2).rgb());
    }
    QPainter painter(this);
    painter.drawImage(0, 0, field_);
    // The reverse of HueAt and SaturationAt: hue 120 lands on x = 120 * 175 / 239 = 87. Saturation
    // runs upwards, so 240 is y 0 and 0 is y 187.
    const int x = hue_ * (width() - 1) / (kHueSteps - 1);
    const int y = (kScaleMax - saturation_) * (height() - 1) / kScaleMax;
    painter.setPen(Qt::black);
    // The four arms start three pixels from the centre, which leaves the chosen spot itself
    // uncovered.
    for (const QLine& arm : {QLine(x - 9, y, x - 3, y), QLine(x + 3, y, x + 9, y),
                             QLine(x, y - 9, x, y - 3), QLine(x, y + 3, x, y + 9)}) {
      painter.drawLine(arm);
      // A second line beside the first makes each arm two pixels thick: horizontal arms are
      // repeated one pixel lower, vertical ones one pixel to the right.
      painter.drawLine(arm.translated(arm.dx() ? QPoint(0, 1) : QPoint(1, 0)));
    }
  }
  void mousePressEvent(QMouseEvent* event) override { Track(event->position().toPoint()); }
  // Mouse tracking is off by default, so moves arrive only while a button is held and this follows
  // a drag. A drag can leave the widget, which is why the conversions below clamp.
  void mouseMoveEvent(QMouseEvent* event) override { Track(event->position().toPoint()); }

 private:
  // Maps x 0 to hue 0 and x 175 to hue 239; a drag to x -20 stays at hue 0.
  int HueAt(int x) const { return std::clamp(x, 0, width() - 1) * (kHueSteps - 1) / (width() - 1); }
  int SaturationAt(int y) const {
    return kScaleMax - std::clamp(y, 0, height() - 1) * kScaleMax / (height() - 1);
  }
  // Passes on both values for each point, as one movement may change either.
  void Track(QPoint at) { emit Moved(HueAt(at.x()), SaturationAt(at.y())); }

  QImage field_;
  int hue_ = 0;
  int saturation_ = 0;
};

// The luminance strip beside the field, white at the top and black at the bottom, with an arrow
// at the current luminance.
class TLuminanceBar : public QWidget {
  Q_OBJECT

 public:
  explicit TLuminanceBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LuminanceBar"));
    // The inset above and below the strip leaves room for the arrow, which reaches four pixels up
    // and down from its tip, at the highest and lowest luminance. The strip itself is as tall as
    // the field beside it.
    setFixedSize(kStrip + 10, 188 + 2 * kInset);
  }
  // Takes hue and saturation as well because the strip is drawn in shades of the current colour.
  // Like SetPosition, it emits nothing.
  void SetColor(int hue, int saturation, int luminance) {
    hue_ = hue;
    saturation_ = saturation;
    luminance_ = luminance;
    update();
  }

 signals:
  void Moved(int luminance);

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const int h = height() - 2 * kInset;
    // Dividing by h - 1 makes the first row exactly 240 (white) and the last exactly 0 (black).
    // The strip is drawn afresh at each paint, since its shades change with hue and saturation.
    for (int y = 0; y < h; ++y)
      painter.fillRect(0, kInset + y, kStrip, 1,
                       FromHsl(hue_, saturation_, kScaleMax - y * kScaleMax / (h - 1)));
    // Luminance 120 puts the arrow's tip at 4 + 120 * 187 / 240 = 97.
    const int y = kInset + (kScaleMax - luminance_) * (h - 1) / kScaleMax;
    const QPoint arrow[] = {{kStrip + 2, y}, {kStrip + 9, y - kInset}, {kStrip + 9, y + kInset}};
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setBrush(palette().color(QPalette::WindowText));
    painter.drawPolygon(arrow, 3);
  }
  void mousePressEvent(QMouseEvent* event) override { Track(event->position().toPoint()); }
  void mouseMoveEvent(QMouseEvent* event) override { Track(event->position().toPoint()); }

 private:
  static constexpr int kStrip = 12;
  static constexpr int kInset = 4;
  // Removes the inset before scaling, so a press in the margin above the strip counts as 240 and
  // one below it as 0.
  void Track(QPoint at) {
    const int h = height() - 2 * kInset;
    emit Moved(kScaleMax - std::clamp(at.y() - kInset, 0, h - 1) * kScaleMax / (h - 1));
  }

  int hue_ = 0;
  int saturation_ = 0;
  int luminance_ = kScaleMax;
};

TColorWell::TColorWell(int rows, int columns, QWidget* parent)
    : QWidget(parent), rows_(rows), columns_(columns), colors_(rows * columns, QColor(Qt::white)) {
  setFocusPolicy(Qt::StrongFocus);
  // Uses rows_ and columns_, which the initializer list has already set.
  setFixedSize(sizeHint());
}

QSize TColorWell::sizeHint() const { return {columns_ * kCellWidth, rows_ * kCellHeight}; }

// The index must lie within the grid. The colour is converted to RGB because QColor's comparison
// also takes the colour model into account, and SelectMatchingCell looks cells up by equality.
void TColorWell::SetColorAt(int index, const QColor& color) {
  colors_[index] = color.toRgb();
  update();
}

// An index of -1 means that no cell is selected. Unlike Pick, this emits no signal, so the dialog
// can clear one well while handling a pick in the other.
void TColorWell::SetSelected(int index) {
  selected_ = index;
  update();
}

// Cells are numbered row by row: with eight columns, index 10 is column 2 of row 1, at (50, 21).
QRect TColorWell::CellRect(int index) const {
  return {index % columns_ * kCellWidth, index / columns_ * kCellHeight, kCellWidth, kCellHeight};
}

void TColorWell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  for (int i = 0; i < Count(); ++i) {
    const QRect cell = CellRect(i);
    const QRect swatch = cell.adjusted(3, 3, -3, -3);
    qDrawShadePanel(&painter, swatch, palette(), true, 1);
    painter.fillRect(swatch.adjusted(1, 1, -1, -1), colors_[i]);
    if (i != selected_) continue;
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws a rectangle one pixel wider and taller than its size, hence -2 on the
    // right and bottom. The frame covers pixels 1 to 23 of a 25-pixel cell, in the margin around
    // the swatch.
    painter.drawRect(cell.adjusted(1, 1, -2, -2));
    // The focus rectangle belongs to the selected cell, so a focused well without a selection
    // shows none.
    if (hasFocus()) {
      QStyleOptionFocusRect focus;
      focus.initFrom(this);
      focus.rect = cell;
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
  }
}

void TColorWell::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const int column = at.x() / kCellWidth;
  const int row = at.y() / kCellHeight;
  // The signs are tested on the position itself because integer division rounds towards zero: x =
  // -5 would otherwise count as column 0.
  if (at.x() >= 0 && at.y() >= 0 && column < columns_ && row < rows_) Pick(row * columns_ + column);
}

void TColorWell::keyPressEvent(QKeyEvent* event) {
  // With nothing selected the keys start from cell 0, so Space picks cell 0 and Right picks cell
  // 1.
  const int current = std::max(selected_, 0);
  int row = current / columns_;
  int column = current % columns_;
  switch (event->key()) {
    case Qt::Key_Left:
      // Movement wraps within the same row or column. Adding columns_ - 1 instead of subtracting 1
      // keeps the remainder from going negative: from column 0 of 8 it gives 7.
      column = (column + columns_ - 1) % columns_;
      break;
    case Qt::Key_Right:
      column = (column + 1) % columns_;
      break;
    case Qt::Key_Up:
      row = (row + rows_ - 1) % rows_;
      break;
    case Qt::Key_Down:
      row = (row + 1) % rows_;
      break;
    // Space moves nowhere but still reaches Pick, which reports the current cell again.
    case Qt::Key_Space:
      break;
    default:
      // Other keys go to the base class, which leaves them unhandled so that the dialog can act on
      // Enter and Escape.
      QWidget::keyPressEvent(event);
      return;
  }
  Pick(row * columns_ + column);
}

// Selects before emitting, so a receiver already finds the new cell selected.
void TColorWell::Pick(int index) {
  SetSelected(index);
  emit Picked(index);
}

// Built on the first call and shared by all dialogs. The order is the cells' order, eight to a
// row, and the 48 entries must match the 6 by 8 well that the constructor fills from them.
const QList<QColor>& TColorDialog::BasicColors() {
  static const QList<QColor> colors = [] {
    QList<QColor> list;
    for (const char* name :
         {"#FF8080", "#FFFF80", "#80FF80", "#00FF80", "#80FFFF", "#0080FF", "#FF80C0", "#FF80FF",
          "#FF0000", "#FFFF00", "#80FF00", "#00FF40", "#00FFFF", "#0080C0", "#8080C0", "#FF00FF",
          "#804040", "#FF8040", "#00FF00", "#008080", "#004080", "#8080FF", "#800040", "#FF0080",
          "#800000", "#FF8000", "#008000", "#008040", "#0000FF", "#0000A0", "#800080", "#8000FF",
          "#400000", "#804000", "#004000", "#004040", "#000080", "#000040", "#400040", "#400080",
          "#000000", "#808000", "#808040", "#808080", "#408080", "#C0C0C0", "#400040", "#FFFFFF"})
      list.append(QColor(QLatin1String(name)));
    return list;
  }();
  return colors;
}

TColorDialog::TColorDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("色の設定"));

  // Left: the colours to pick from, the unfold button and OK/Cancel.
  basic_ = new TColorWell(6, 8, this);
  basic_->setObjectName(QStringLiteral("BasicColors"));
  for (int i = 0; i < basic_->Count(); ++i) basic_->SetColorAt(i, BasicColors().at(i));
  auto* basicLabel = new QLabel(QStringLiteral("基本色(&B):"), this);
  // The buddy makes the caption's shortcut move the focus into the well, which draws no caption of
  // its own.
  basicLabel->setBuddy(basic_);

  custom_ = new TColorWell(2, 8, this);
  custom_->setObjectName(QStringLiteral("CustomColors"));
  auto* customLabel = new QLabel(QStringLiteral("作成した色(&C):"), this);
  customLabel->setBuddy(custom_);

  define_ = new QPushButton(QStringLiteral("色の作成(&D) >>"), this);
  define_->setObjectName(QStringLiteral("DefineCustomColors"));
  // Push buttons in a dialog are auto-default unless told otherwise; this one must not take Enter
  // when it has the focus.
  define_->setAutoDefault(false);
  const TOkCancelButtons okCancel(this);
  QPushButton* ok = okCancel.Ok;
  QPushButton* cancel = okCancel.Cancel;

  auto* left = new QVBoxLayout;
  left->addWidget(basicLabel);
  left->addWidget(basic_);
  left->addSpacing(8);
  left->addWidget(customLabel);
  left->addWidget(custom_);
  left->addStretch();
  left->addWidget(define_);
  left->addSpacing(8);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  left->addLayout(buttons);

  // Right, folded at first: the picker.
  picker_ = new QWidget(this);
  picker_->setObjectName(QStringLiteral("Picker"));
  matrix_ = new TColorMatrix(picker_);
  luminanceBar_ = new TLuminanceBar(picker_);
  sample_ = new QLabel(picker_);
  sample_->setObjectName(QStringLiteral("ColorSample"));
  sample_->setFixedSize(64, 42);
  sample_->setFrameShape(QFrame::Box);
  // Without this the label would not paint its Window colour, which is how ShowChosen displays the
  // sample.
  sample_->setAutoFillBackground(true);
  // Every colour is solid on today's screens, so there is no nearest solid colour to take, and
  // the caption has no shortcut.
  auto* sampleLabel = new QLabel(QStringLiteral("色|純色(O)"), picker_);
  sampleLabel->setAlignment(Qt::AlignCenter);

  auto* values = new QGridLayout;
  // Puts a caption in the given column and its box in the next, so the second group starts at
  // column 2. The ranges set here also limit what the boxes can hand to SetChosen and
  // SetChosenHsl.
  auto addValue = [&](int row, int column, const char* name, const QString& caption, int max) {
    auto* box = new QSpinBox(picker_);
    box->setObjectName(QLatin1String(name));
    box->setRange(0, max);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setAlignment(Qt::AlignRight);
    box->setFixedWidth(40);
    auto* label = new QLabel(caption, picker_);
    label->setBuddy(box);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    values->addWidget(label, row, column);
    values->addWidget(box, row, column + 1);
    return box;
  };
  // Stops at 239 because 240 would be the same hue as 0.
  hueBox_ = addValue(0, 0, "HueBox", QStringLiteral("色合い(&E):"), kHueSteps - 1);
  saturationBox_ = addValue(1, 0, "SaturationBox", QStringLiteral("鮮やかさ(&S):"), kScaleMax);
  luminanceBox_ = addValue(2, 0, "LuminanceBox", QStringLiteral("明るさ(&L):"), kScaleMax);
  redBox_ = addValue(0, 2, "RedBox", QStringLiteral("赤(&R):"), 255);
  greenBox_ = addValue(1, 2, "GreenBox", QStringLiteral("緑(&G):"), 255);
  blueBox_ = addValue(2, 2, "BlueBox", QStringLiteral("青(&U):"), 255);

  auto* add = new QPushButton(QStringLiteral("色の追加(&A)"), picker_);
  add->setObjectName(QStringLiteral("AddToCustomColors"));
  add->setAutoDefault(false);

  auto* field = new QHBoxLayout;
  field->setSpacing(4);
  field->addWidget(matrix_, 0, Qt::AlignTop);
  field->addWidget(luminanceBar_, 0, Qt::AlignTop);
  field->addStretch();
  auto* sampleColumn = new QVBoxLayout;
  sampleColumn->addWidget(sample_);
  sampleColumn->addWidget(sampleLabel);
  auto* below = new QHBoxLayout;
  below->addLayout(sampleColumn);
  below->addLayout(values);
  auto* right = new QVBoxLayout(picker_);
  right->setContentsMargins(0, 0, 0, 0);
  right->addLayout(field);
  right->addLayout(below);
  right->addStretch();
  right->addWidget(add);

  auto* main = new QHBoxLayout(this);
  // Ties the window's size to its contents, so that showing or hiding the picker widens or narrows
  // the dialog.
  main->setSizeConstraint(QLayout::SetFixedSize);
  main->addLayout(left);
  main->addSpacing(8);
  main->addWidget(picker_);

  // Picking in one well clears the other, so one selection at most remains. The cell's colour goes
  // in as RGB and is kept exactly, not rounded to the HSL steps.
  connect(basic_, &TColorWell::Picked, this, [this](int index) {
    custom_->SetSelected(-1);
    SetChosen(basic_->ColorAt(index));
  });
  connect(custom_, &TColorWell::Picked, this, [this](int index) {
    basic_->SetSelected(-1);
    SetChosen(custom_->ColorAt(index));
  });
  connect(define_, &QPushButton::clicked, this, &TColorDialog::Unfold);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(add, &QPushButton::clicked, this, &TColorDialog::AddToCustomColors);
  // The field changes hue and saturation and keeps the luminance. At luminance 0 or 240 the result
  // therefore stays black or white wherever the cross hair goes.
  connect(matrix_, &TColorMatrix::Moved, this,
          [this](int hue, int saturation) { SetChosenHsl(hue, saturation, luminance_); });
  connect(luminanceBar_, &TLuminanceBar::Moved, this,
          [this](int luminance) { SetChosenHsl(hue_, saturation_, luminance); });
  for (QSpinBox* box : {hueBox_, saturationBox_, luminanceBox_})
    connect(box, &QSpinBox::valueChanged, this, [this] {
      // Only the user's changes arrive here, as ShowChosen blocks the boxes' signals while it
      // fills them.
      SetChosenHsl(hueBox_->value(), saturationBox_->value(), luminanceBox_->value());
    });
  for (QSpinBox* box : {redBox_, greenBox_, blueBox_})
    connect(box, &QSpinBox::valueChanged, this, [this] {
      // The picker's colour is no longer the basic colour that was picked; a selected
      // custom cell stays selected, as the cell the next added colour goes into.
      basic_->SetSelected(-1);
      SetChosen(QColor(redBox_->value(), greenBox_->value(), blueBox_->value()));
    });
}

const QList<QColor>& TColorDialog::CustomColors() const { return custom_->Colors(); }

// Every run starts folded, from the last accepted colour. Cancelling drops chosen_ and leaves
// color_ alone, but colours added to the custom cells meanwhile stay there.
bool TColorDialog::Execute() {
  picker_->hide();
  define_->setEnabled(true);
  SetChosen(color_);
  SelectMatchingCell();
  basic_->setFocus();
  if (exec() != QDialog::Accepted) return false;
  color_ = chosen_;
  return true;
}

// Works one way: the button stays disabled until the next Execute folds the picker again.
void TColorDialog::Unfold() {
  picker_->show();
  define_->setEnabled(false);
  matrix_->setFocus();
}

// Keeps the colour as given and derives the picker's numbers from it: #FF8040 becomes hue 13,
// saturation 240, luminance 150. A hue that rounds up to 240 wraps to 0, which keeps it within the
// hue box's range.
void TColorDialog::SetChosen(const QColor& color) {
  chosen_ = color.toRgb();
  // A grey has no hue, and black and white no saturation: keep the ones the picker shows.
  if (chosen_.hslHueF() >= 0) hue_ = qRound(chosen_.hslHueF() * kHueSteps) % kHueSteps;
  // Luminance comes before saturation because its rounded value decides whether the saturation is
  // updated. A mid grey sets saturation to 0 but leaves the hue.
  luminance_ = qRound(chosen_.lightnessF() * kScaleMax);
  if (luminance_ > 0 && luminance_ < kScaleMax)
    saturation_ = qRound(chosen_.hslSaturationF() * kScaleMax);
  ShowChosen();
}

// Stores the three numbers as given instead of working them back from the RGB result, which would
// lose them at the extremes. Luminance can thus be dragged down to 0 and up again with hue and
// saturation intact. A selected custom cell stays selected, as the target for AddToCustomColors.
void TColorDialog::SetChosenHsl(int hue, int saturation, int luminance) {
  basic_->SetSelected(-1);
  hue_ = hue;
  saturation_ = saturation;
  luminance_ = luminance;
  chosen_ = FromHsl(hue, saturation, luminance).toRgb();
  ShowChosen();
}

void TColorDialog::ShowChosen() {
  const std::pair<QSpinBox*, int> shown[] = {
      {hueBox_, hue_},          {saturationBox_, saturation_}, {luminanceBox_, luminance_},
      {redBox_, chosen_.red()}, {greenBox_, chosen_.green()},  {blueBox_, chosen_.blue()}};
  for (const auto& [box, value] : shown) {
    // Without the blocker, setting the first box would call SetChosenHsl while the others still
    // held their old values, and mix the old colour with the new.
    const QSignalBlocker blocker(box);
    box->setValue(value);
  }
  matrix_->SetPosition(hue_, saturation_);
  luminanceBar_->SetColor(hue_, saturation_, luminance_);
  QPalette palette = sample_->palette();
  palette.setColor(QPalette::Window, chosen_);
  sample_->setPalette(palette);
}

// Looks in the basic colours first and in the custom ones only if that fails. indexOf returns -1
// for no match, which is also the value for no selection. It returns the first match, so #400040,
// which is listed twice, selects index 38 and not 46.
void TColorDialog::SelectMatchingCell() {
  const int inBasic = int(basic_->Colors().indexOf(color_));
  basic_->SetSelected(inBasic);
  custom_->SetSelected(inBasic < 0 ? int(custom_->Colors().indexOf(color_)) : -1);
}

void TColorDialog::AddToCustomColors() {
  // Into the custom cell the user selected, otherwise into the next one in turn.
  const int target = custom_->Selected() >= 0 ? custom_->Selected() : nextCustom_;
  // The cell stays selected afterwards, so adding again overwrites it until the selection is
  // cleared, for instance by picking a basic colour. Then nextCustom_ applies, which is the cell
  // after the last one filled; after cell 15 it returns to 0.
  custom_->SetColorAt(target, chosen_);
  custom_->SetSelected(target);
  basic_->SetSelected(-1);
  nextCustom_ = (target + 1) % custom_->Count();
}

#include "ColorDialog.moc"
