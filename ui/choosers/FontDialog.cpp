#include "FontDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>
#include <algorithm>

#include "Exception.h"
#include "OkCancelButtons.h"

namespace {

// The style list's rows: regular, italic, bold, bold italic.
const QString kStyleNames[] = {QStringLiteral("標準"), QStringLiteral("斜体"),
                               QStringLiteral("太字"), QStringLiteral("太字 斜体")};
int StyleRow(bool bold, bool italic) { return (bold ? 2 : 0) + (italic ? 1 : 0); }
bool IsBoldRow(int row) { return row >= 2; }
bool IsItalicRow(int row) { return row % 2 == 1; }

QIcon Swatch(const QColor& color) {
  QPixmap pixmap(24, 12);
  pixmap.fill(color);
  QPainter painter(&pixmap);
  painter.setPen(Qt::gray);
  painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
  return QIcon(pixmap);
}

// Qt's font dialog builds its parts without names, in a fixed order; take them by kind.
template <class Widget>
QList<Widget*> PartsOf(QFontDialog* dialog, qsizetype expected) {
  QList<Widget*> parts = dialog->findChildren<Widget*>(Qt::FindDirectChildrenOnly);
  // A Qt whose font dialog is built differently cannot host this chooser: say so and let
  // the program go on, rather than end it.
  if (parts.size() != expected)
    throw Exception(QStringLiteral("フォントの設定画面を作れません (Qt %1)").arg(qVersion()));
  return parts;
}

}  // namespace

TFontValue TFontDialog::InitialFont() {
  TFontValue font;
  font.Name = QStringLiteral("ＭＳ ゴシック");
  font.Height = 16;
  font.Script = QFontDatabase::Japanese;
  font.Color = TColorValue::WindowText();
  return font;
}

const QList<std::pair<QString, QColor>>& TFontDialog::StandardColors() {
  static const QList<std::pair<QString, QColor>> colors = {
      {QStringLiteral("黒"), StandardColor::Black},
      {QStringLiteral("栗色"), StandardColor::Maroon},
      {QStringLiteral("緑"), StandardColor::Green},
      {QStringLiteral("オリーブ"), StandardColor::Olive},
      {QStringLiteral("濃紺"), StandardColor::Navy},
      {QStringLiteral("紫"), StandardColor::Purple},
      {QStringLiteral("青緑"), StandardColor::Teal},
      {QStringLiteral("灰色"), StandardColor::Grey},
      {QStringLiteral("銀色"), StandardColor::Silver},
      {QStringLiteral("赤"), StandardColor::Red},
      {QStringLiteral("ライム"), StandardColor::Lime},
      {QStringLiteral("黄"), StandardColor::Yellow},
      {QStringLiteral("青"), StandardColor::Blue},
      {QStringLiteral("赤紫"), StandardColor::Fuchsia},
      {QStringLiteral("水色"), StandardColor::Aqua},
      {QStringLiteral("白"), StandardColor::White}};
  return colors;
}

TFontDialog::TFontDialog(QWidget* parent) : QDialog(parent), font_(InitialFont()) {
  setWindowTitle(QStringLiteral("フォント"));

  // Faces, sizes and scripts come from Qt's font dialog, which stays hidden: its parts are laid
  // out here, and it keeps doing their work (listing the faces of a script, the sizes of a face).
  faces_ = new QFontDialog(this);
  faces_->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
  const QList<QLineEdit*> edits = PartsOf<QLineEdit>(faces_, 3);  // face, style, size
  const QList<QListView*> lists = PartsOf<QListView>(faces_, 3);  // face, style, size
  const QList<QLabel*> labels = PartsOf<QLabel>(faces_, 4);       // face, style, size, script
  scriptBox_ = PartsOf<QComboBox>(faces_, 1).front();
  familyEdit_ = edits[0];
  familyList_ = lists[0];
  sizeEdit_ = edits[2];
  QListView* sizeList = lists[2];
  QLabel* familyLabel = labels[0];
  QLabel* sizeLabel = labels[2];
  QLabel* scriptLabel = labels[3];
  familyEdit_->setObjectName(QStringLiteral("FaceEdit"));
  familyList_->setObjectName(QStringLiteral("FaceList"));
  sizeEdit_->setObjectName(QStringLiteral("SizeEdit"));
  sizeList->setObjectName(QStringLiteral("SizeList"));
  scriptBox_->setObjectName(QStringLiteral("ScriptBox"));
  familyLabel->setText(QStringLiteral("フォント名(&F):"));
  sizeLabel->setText(QStringLiteral("サイズ(&S):"));
  scriptLabel->setText(QStringLiteral("文字セット(&R):"));
  for (QLabel* label : {familyLabel, sizeLabel, scriptLabel}) label->setIndent(0);

  styleEdit_ = new QLineEdit(this);
  styleEdit_->setObjectName(QStringLiteral("StyleEdit"));
  styleEdit_->setReadOnly(true);
  styleList_ = new QListWidget(this);
  styleList_->setObjectName(QStringLiteral("StyleList"));
  for (const QString& name : kStyleNames) styleList_->addItem(name);
  styleEdit_->setFocusProxy(styleList_);
  auto* styleLabel = new QLabel(QStringLiteral("スタイル(&Y):"), this);
  styleLabel->setBuddy(styleList_);

  auto* effects = new QGroupBox(QStringLiteral("文字飾り"), this);
  strikeOut_ = new QCheckBox(QStringLiteral("取り消し線(&K)"), effects);
  strikeOut_->setObjectName(QStringLiteral("StrikeOutBox"));
  underline_ = new QCheckBox(QStringLiteral("下線(&U)"), effects);
  underline_->setObjectName(QStringLiteral("UnderlineBox"));
  colorBox_ = new QComboBox(effects);
  colorBox_->setObjectName(QStringLiteral("ColorBox"));
  colorBox_->setIconSize(QSize(24, 12));
  auto* colorLabel = new QLabel(QStringLiteral("色(&C):"), effects);
  colorLabel->setBuddy(colorBox_);
  auto* effectsLayout = new QVBoxLayout(effects);
  effectsLayout->addWidget(strikeOut_);
  effectsLayout->addWidget(underline_);
  effectsLayout->addSpacing(4);
  effectsLayout->addWidget(colorLabel);
  effectsLayout->addWidget(colorBox_);
  effectsLayout->addStretch();

  auto* sampleBox = new QGroupBox(QStringLiteral("サンプル"), this);
  sample_ = new QLabel(sampleBox);
  sample_->setObjectName(QStringLiteral("Sample"));
  sample_->setAlignment(Qt::AlignCenter);
  sample_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  sample_->setMinimumSize(190, 56);
  auto* sampleLayout = new QVBoxLayout(sampleBox);
  sampleLayout->addWidget(sample_);

  const TOkCancelButtons okCancel(this);
  QPushButton* ok = okCancel.Ok;
  QPushButton* cancel = okCancel.Cancel;
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addStretch();

  familyList_->setMinimumWidth(170);
  styleList_->setFixedWidth(110);
  styleEdit_->setFixedWidth(110);
  sizeList->setFixedWidth(56);
  sizeEdit_->setFixedWidth(56);
  for (QWidget* list : {static_cast<QWidget*>(familyList_), static_cast<QWidget*>(styleList_),
                        static_cast<QWidget*>(sizeList)})
    list->setFixedHeight(120);

  auto* script = new QVBoxLayout;
  script->addWidget(scriptLabel);
  script->addWidget(scriptBox_);

  auto* grid = new QGridLayout(this);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(2);
  grid->addWidget(familyLabel, 0, 0);
  grid->addWidget(familyEdit_, 1, 0);
  grid->addWidget(familyList_, 2, 0);
  grid->addWidget(styleLabel, 0, 1);
  grid->addWidget(styleEdit_, 1, 1);
  grid->addWidget(styleList_, 2, 1);
  grid->addWidget(sizeLabel, 0, 2);
  grid->addWidget(sizeEdit_, 1, 2);
  grid->addWidget(sizeList, 2, 2);
  grid->addLayout(buttons, 0, 3, 3, 1);
  grid->setRowMinimumHeight(3, 10);
  grid->addWidget(effects, 4, 0, 2, 1);
  grid->addWidget(sampleBox, 4, 1, 1, 3);
  grid->addLayout(script, 5, 1, 1, 3);
  grid->setSizeConstraint(QLayout::SetFixedSize);

  const QList<QWidget*> tabOrder = {familyList_, styleList_, sizeEdit_,  sizeList, strikeOut_,
                                    underline_,  colorBox_,  scriptBox_, ok,       cancel};
  for (qsizetype i = 1; i < tabOrder.size(); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

  connect(ok, &QPushButton::clicked, this, &TFontDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Enter in the face list confirms Qt's dialog; it stands for this one.
  connect(faces_, &QDialog::accepted, this, &TFontDialog::accept);
  connect(faces_, &QFontDialog::currentFontChanged, this, &TFontDialog::UpdateSample);
  connect(styleList_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0) styleEdit_->setText(kStyleNames[row]);
    UpdateSample();
  });
  connect(strikeOut_, &QCheckBox::toggled, this, &TFontDialog::UpdateSample);
  connect(underline_, &QCheckBox::toggled, this, &TFontDialog::UpdateSample);
  connect(colorBox_, &QComboBox::currentIndexChanged, this, &TFontDialog::UpdateSample);
  // Only the user's own choices count as changing a list.
  connect(scriptBox_, &QComboBox::activated, this, [this] { scriptChanged_ = true; });
  connect(colorBox_, &QComboBox::activated, this, [this] { colorChanged_ = true; });
}

bool TFontDialog::Execute() {
  Preselect();
  if (exec() != QDialog::Accepted) return false;

  const QString family = ChosenFamily();
  const bool anotherFace = family != shownFamily_;
  if (anotherFace) font_.Name = family;
  const int pointSize = ChosenPointSize();
  if (pointSize != shownPointSize_) {
    font_.Height = PointsToPixels(pointSize, logicalDpiY());
    font_.Points = 0;
  }
  const int style = styleList_->currentRow();
  font_.Bold = IsBoldRow(style);
  font_.Italic = IsItalicRow(style);
  font_.StrikeOut = strikeOut_->isChecked();
  font_.Underline = underline_->isChecked();
  if (scriptChanged_ || anotherFace) font_.Script = ChosenScript(family);
  if (colorChanged_) font_.Color = colorValues_.at(colorBox_->currentIndex());
  return true;
}

void TFontDialog::accept() {
  // A size box left empty or at zero is no size: stay, as the standard chooser does.
  if (ChosenPointSize() <= 0) {
    QApplication::beep();
    sizeEdit_->setFocus();
    sizeEdit_->selectAll();
    return;
  }
  QDialog::accept();
}

void TFontDialog::Preselect() {
  // The script first: it decides which faces are listed.
  scriptBox_->setCurrentIndex(font_.Script);
  emit scriptBox_->activated(font_.Script);

  // A face that is not installed (the Windows face names) is shown by the font that draws it.
  const QStringList listed = qobject_cast<QStringListModel*>(familyList_->model())->stringList();
  const QString drawnBy =
      listed.contains(font_.Name) ? font_.Name : QFontInfo(QFont(font_.Name)).family();
  QFont shown(drawnBy, font_.PointSize(logicalDpiY()));
  faces_->setCurrentFont(shown);
  shownFamily_ = ChosenFamily();
  shownPointSize_ = ChosenPointSize();
  if (!listed.contains(font_.Name)) familyEdit_->setText(font_.Name);

  styleList_->setCurrentRow(StyleRow(font_.Bold, font_.Italic));
  strikeOut_->setChecked(font_.StrikeOut);
  underline_->setChecked(font_.Underline);
  FillColorList();
  scriptChanged_ = false;
  colorChanged_ = false;
  familyList_->setFocus();
  UpdateSample();
}

void TFontDialog::FillColorList() {
  const QSignalBlocker blocker(colorBox_);
  colorBox_->clear();
  colorValues_.clear();
  for (const auto& [name, color] : StandardColors()) {
    colorBox_->addItem(Swatch(color), name);
    colorValues_.append(TColorValue(color));
  }
  // The font's colour shows as the standard colour it is now (the window-text colour is black
  // in most themes, and on the light face of every dark one); any other colour gets an entry of
  // its own.
  const QColor now = font_.Color.Resolve();
  int current = -1;
  for (int i = 0; i < colorValues_.size() && current < 0; ++i)
    if (colorValues_[i].Resolve() == now) current = i;
  if (current < 0) {
    current = colorBox_->count();
    colorBox_->addItem(Swatch(now), QStringLiteral("カスタム"));
    colorValues_.append(font_.Color);
  }
  colorBox_->setCurrentIndex(current);
}

QString TFontDialog::ChosenFamily() const { return familyList_->currentIndex().data().toString(); }

int TFontDialog::ChosenPointSize() const { return sizeEdit_->text().toInt(); }

QFontDatabase::WritingSystem TFontDialog::ChosenScript(const QString& family) const {
  const auto listed = QFontDatabase::WritingSystem(scriptBox_->currentIndex());
  if (listed != QFontDatabase::Any) return listed;
  // "すべて" lists faces, it is no character set: take the face's, Japanese where it has it.
  const QList<QFontDatabase::WritingSystem> own = QFontDatabase::writingSystems(family);
  if (own.contains(QFontDatabase::Japanese)) return QFontDatabase::Japanese;
  return own.isEmpty() ? QFontDatabase::Any : own.front();
}

void TFontDialog::UpdateSample() {
  QFont font(ChosenFamily());
  font.setPointSize(std::max(ChosenPointSize(), 1));
  const int style = std::max(styleList_->currentRow(), 0);
  font.setWeight(IsBoldRow(style) ? QFont::Bold : QFont::Normal);
  font.setItalic(IsItalicRow(style));
  font.setStrikeOut(strikeOut_->isChecked());
  font.setUnderline(underline_->isChecked());
  sample_->setFont(font);

  const auto script = QFontDatabase::WritingSystem(scriptBox_->currentIndex());
  sample_->setText(script == QFontDatabase::Any || script == QFontDatabase::Japanese
                       ? QStringLiteral("Aaあぁアァ亜宇")
                       : QFontDatabase::writingSystemSample(script));
  // The sample shows the colour on the light face that the editor keeps: under a dark desktop
  // on a patch of its own, under a light one on the dialog's face, which is that face.
  const int index = colorBox_->currentIndex();
  QPalette palette = LightFacePalette();
  sample_->setAutoFillBackground(palette.color(QPalette::Window) !=
                                 this->palette().color(QPalette::Window));
  palette.setColor(QPalette::WindowText,
                   index >= 0 ? colorValues_.at(index).Resolve() : QColor(Qt::black));
  sample_->setPalette(palette);
}
