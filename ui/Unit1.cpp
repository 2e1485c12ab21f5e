#include "Unit1.h"

#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "Accessibility.h"
#include "AltKeyFilter.h"
#include "Application.h"
#include "ClickLabel.h"
#include "Clipboard.h"
#include "ColorDialog.h"
#include "ColorValue.h"
#include "Edit.h"
#include "Faces.h"
#include "HardLines.h"
#include "HelpPage.h"
#include "LightFace.h"
#include "Memo.h"
#include "PageFile.h"
#include "PageTemplate.h"
#include "Pictures.h"
#include "ShellService.h"
#include "Unit2.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QColor& kOlive = StandardColor::Olive;
constexpr int kButtonWidth = 25;

// The width a label's caption takes in the label's font, margins included: the installed face
// decides it, and it may be wider than the width given for the caption.
int CaptionWidth(const QLabel& label) {
  const QMargins margins = label.contentsMargins();
  return label.fontMetrics().horizontalAdvance(label.text()) + margins.left() + margins.right() +
         2 * label.margin();
}

// The restored window's place, kept inside the room the screen gives it: a scaled screen can
// be narrower than the window (1920 pixels at 200 % are 960).
QRect FittedInto(QRect window, const QRect& room) {
  window.setSize(window.size().boundedTo(room.size()));
  window.moveLeft(std::clamp(window.left(), room.left(), room.right() + 1 - window.width()));
  window.moveTop(std::clamp(window.top(), room.top(), room.bottom() + 1 - window.height()));
  return window;
}

// Places the controls of one toolbar, left to right, at the toolbar's control height.
class ToolBarFiller {
 public:
  ToolBarFiller(QToolBar* bar, int height) : bar_(bar), height_(height) {}

  template <class Label = QLabel>
  Label* AddLabel(const QString& name, const QString& caption, int width,
                  Qt::Alignment horizontal = Qt::AlignLeft) {
    auto* label = Add(new Label, name);
    // Only a link's caption underlines a letter (it makes no keyboard shortcut: the window has
    // none of its own).
    if constexpr (std::is_base_of_v<TClickLabel, Label>) {
      label->SetCaption(caption);
    } else {
      Q_ASSERT(!caption.contains(u'&'));
      label->setTextFormat(Qt::PlainText);
      label->setText(caption);
    }
    // The width given is what the caption takes in the Windows face; where the installed face
    // draws it wider, the label takes what the caption needs.
    label->setFixedSize(std::max(width, CaptionWidth(*label)), height_);
    label->setAlignment(horizontal | Qt::AlignVCenter);
    SetTextColor(label, kOlive);
    return label;
  }

  QToolButton* AddButton(const QString& name, const QIcon& picture) {
    auto* button = Add(new QToolButton, name);
    button->setAutoRaise(true);
    button->setIcon(picture);
    button->setIconSize(bar_->iconSize());
    button->setFixedSize(kButtonWidth, height_);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
  }

  void AddSeparator(const QString& name) {
    QAction* separator = bar_->addSeparator();
    separator->setObjectName(name);
    QWidget* line = bar_->widgetForAction(separator);
    line->setObjectName(name);
    line->setFixedWidth(8);
  }

  QLineEdit* AddEdit(const QString& name, const QString& text, int width) {
    return Sized(Add(new TEdit(text), name), width);
  }

  QLineEdit* AddEdit(const QString& name, const QString& text, int width, const QFont& font,
                     const QColor& color) {
    // The text comes after the font: a box made with its text lays it out in the default face
    // first, which costs a search for fallback fonts in each script of the text.
    auto* edit = Add(new TEdit, name);
    edit->setFont(font);
    edit->setText(text);
    SetTextColor(edit, color);
    return Sized(edit, width);
  }

  template <class Widget>
  Widget* Add(Widget* widget, const QString& name) {
    widget->setObjectName(name);
    bar_->addWidget(widget)->setObjectName(name);
    return widget;
  }

 private:
  // An edit box keeps the height its font needs, up to the toolbar's control height. It has its
  // given width while the toolbar has room; short of room (a scaled screen, a wide face), the
  // toolbar's layout takes width from the boxes, down to half of it each, before it hides a
  // control behind its extension button. The box scrolls its text: nothing of it is lost.
  QLineEdit* Sized(QLineEdit* edit, int width) {
    edit->setFixedHeight(qMin(edit->sizeHint().height(), height_));
    edit->setMinimumWidth(width / 2);
    edit->setMaximumWidth(width);
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    edit->setAcceptDrops(false);
    return edit;
  }

  QToolBar* bar_;
  int height_;
};

// A flat toolbar whose controls sit side by side, centred in its height.
QToolBar* NewToolBar(const QString& name, QWidget* parent) {
  auto* bar = new QToolBar(parent);
  bar->setObjectName(name);
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setIconSize(QSize(16, 16));
  bar->setBackgroundRole(QPalette::Button);
  KeepLightFace(bar);
  bar->layout()->setContentsMargins(QMargins());
  bar->layout()->setSpacing(0);
  return bar;
}

// Shows the busy cursor while a command works.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

TForm1::TForm1(TShellService& shell, TClipboardService& clipboard, QWidget* parent)
    : QMainWindow(parent),
      shell_(shell),
      clipboard_(clipboard),
      pageWrite_(&::write),
      ImageList1(ToolBarPictures()) {
  InstallAccessibleInterfaces();
  TAltKeyFilter::Install();
  setObjectName(u"Form1"_s);
  setWindowTitle(u"Sheetloom"_s);
  setFont(PixelFont(u"ＭＳ Ｐゴシック"_s, 12));
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, Qt::black);
  setPalette(palette);
  setBackgroundRole(QPalette::Button);
  // The toolbars stay where they are: no menu to hide them.
  setContextMenuPolicy(Qt::NoContextMenu);

  CreateToolBar1();
  addToolBarBreak();
  CreateToolBar2();
  CreateMemo1();

  setTabOrder(ComboBox1, Edit4);
  setTabOrder(Edit4, Memo1);
  setTabOrder(Memo1, Edit1);
  setTabOrder(Edit1, Edit2);
  setTabOrder(Edit2, Edit3);
  NameControls();

  ConnectCommand(Label7, &TClickLabel::clicked, this, &TForm1::Label7Click);
  ConnectCommand(ToolButton2, &QToolButton::clicked, this, &TForm1::ToolButton2Click);
  ConnectCommand(ToolButton5, &QToolButton::clicked, this, &TForm1::ToolButton5Click);
  ConnectCommand(ToolButton8, &QToolButton::clicked, this, &TForm1::ToolButton8Click);
  ConnectCommand(ToolButton15, &QToolButton::clicked, this, &TForm1::ToolButton15Click);
  ConnectCommand(ToolButton16, &QToolButton::clicked, this, &TForm1::ToolButton16Click);
  ConnectCommand(ToolButton17, &QToolButton::clicked, this, &TForm1::ToolButton17Click);
  ConnectCommand(Label8, &TClickLabel::clicked, this, &TForm1::Label8Click);
  ConnectCommand(Label10, &TClickLabel::clicked, this, &TForm1::Label10Click);

  ConnectDraftSignals();
  FollowMemo1Busy();

  setGeometry(FittedInto(QRect(441, 310, 1016, 664), screen()->availableGeometry()));
  setWindowState(Qt::WindowMaximized);
}

void TForm1::CreateToolBar1() {
  ToolBar1 = NewToolBar(u"ToolBar1"_s, this);
  addToolBar(ToolBar1);
  ToolBar1->setFixedHeight(24);  // the main window sets a toolbar's size when it takes it
  ToolBarFiller bar(ToolBar1, 22);

  Label7 = bar.AddLabel<TClickLabel>(u"Label7"_s, u" 貼り付け(&V) "_s, 68);
  bar.AddSeparator(u"ToolButton3"_s);
  Label3 = bar.AddLabel(u"Label3"_s, u" ブラウザ "_s, 52);
  ToolButton2 = bar.AddButton(u"ToolButton2"_s, ImageList1[1]);
  bar.AddSeparator(u"ToolButton4"_s);
  Label4 = bar.AddLabel(u"Label4"_s, u" 背景色 "_s, 44);
  ToolButton5 = bar.AddButton(u"ToolButton5"_s, ImageList1[2]);
  bar.AddSeparator(u"ToolButton6"_s);
  Label9 = bar.AddLabel(u"Label9"_s, u" フォント "_s, 46);
  ToolButton8 = bar.AddButton(u"ToolButton8"_s, ImageList1[0]);
  bar.AddSeparator(u"ToolButton9"_s);
  Label2 = bar.AddLabel(u"Label2"_s, u" 文字列の幅 "_s, 68, Qt::AlignHCenter);

  ComboBox1 = bar.Add(new QComboBox, u"ComboBox1"_s);
  ComboBox1->setLineEdit(new TEdit);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  // Typed text is kept as typed: no completion from the list ("80" must not become "800px").
  ComboBox1->setCompleter(nullptr);
  ComboBox1->setFont(PixelFont(u"ＭＳ Ｐゴシック"_s, 13));
  SetTextColor(ComboBox1, kOlive);
  ComboBox1->setFixedSize(59, 21);
  ComboBox1->setItemDelegate(new QStyledItemDelegate(ComboBox1));
  for (const QString& width : {u"600px"_s, u"700px"_s, u"800px"_s, u"70%"_s, u"80%"_s, u"90%"_s}) {
    ComboBox1->addItem(width);
    ComboBox1->setItemData(ComboBox1->count() - 1, QSize(0, 13), Qt::SizeHintRole);
  }
  ComboBox1->setCurrentIndex(-1);
  ComboBox1->setEditText(u"650"_s);
  ComboBox1->lineEdit()->setAcceptDrops(false);

  bar.AddSeparator(u"ToolButton14"_s);
  Label12 = bar.AddLabel(u"Label12"_s, u" 挿入画像のファイル名を入れ左中右を選択 "_s, 225,
                         Qt::AlignHCenter);
  ToolButton15 = bar.AddButton(u"ToolButton15"_s, ImageList1[4]);
  ToolButton16 = bar.AddButton(u"ToolButton16"_s, ImageList1[5]);
  ToolButton17 = bar.AddButton(u"ToolButton17"_s, ImageList1[6]);
  Edit4 = bar.AddEdit(u"Edit4"_s, QString(), 110);
  Edit4->setFixedHeight(22);
  bar.AddSeparator(u"ToolButton1"_s);
  Label8 = bar.AddLabel<TClickLabel>(u"Label8"_s, u" オンラインヘルプ "_s, 93);
  bar.AddSeparator(u"ToolButton18"_s);
}

void TForm1::CreateToolBar2() {
  ToolBar2 = NewToolBar(u"ToolBar2"_s, this);
  addToolBar(ToolBar2);
  ToolBar2->setFixedHeight(26);
  ToolBarFiller bar(ToolBar2, 25);
  const QFont boxFont = PixelFont(u"MS UI Gothic"_s, 16);

  Label6 = bar.AddLabel(u"Label6"_s, u" ページタイトル "_s, 81);
  Edit1 = bar.AddEdit(u"Edit1"_s, u"タイトル"_s, 371, boxFont, kOlive);
  bar.AddSeparator(u"ToolButton12"_s);
  Label1 = bar.AddLabel(u"Label1"_s, u" ファイル名 "_s, 61);
  Edit2 = bar.AddEdit(u"Edit2"_s, u"untitled.htm"_s, 110, boxFont, kOlive);
  bar.AddSeparator(u"ToolButton7"_s);
  Label11 = bar.AddLabel(u"Label11"_s, u" 背景画像のファイル名 "_s, 121);
  Edit3 = bar.AddEdit(u"Edit3"_s, QString(), 110);
  bar.AddSeparator(u"ToolButton13"_s);
  Label10 = bar.AddLabel<TClickLabel>(u"Label10"_s, u" バージョン情報 "_s, 85);
  bar.AddSeparator(u"ToolButton10"_s);
}

// The chooser's first face, size and script, in a fixed black.
TFontValue TForm1::Memo1InitialFont() {
  TFontValue font = TFontDialog::InitialFont();
  font.Color = TColorValue(Qt::black);
  return font;
}

void TForm1::CreateMemo1() {
  Memo1 = new TMemo(this);
  Memo1->setObjectName(u"Memo1"_s);
  SetMemo1Font(Memo1InitialFont());
  SetMemo1Background(Qt::white);
  // Word wrap at the editor's width; a word longer than a line breaks where it must.
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  Memo1->setTabChangesFocus(true);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setAcceptDrops(false);
  setCentralWidget(Memo1);
}

// What a screen reader says for each control, in the window's own words: a box is named by
// the label before it (and tied to it), a picture button by what it does. These are no hints:
// nothing of this shows. (On Linux Qt names an editable drop-down by its text and leaves its
// name to the tied label; its text field carries the name.)
void TForm1::NameControls() {
  const auto name = [](QWidget* control, const QString& spoken, QLabel* label = nullptr) {
    control->setAccessibleName(spoken);
    if (label) label->setBuddy(control);
  };
  name(Label7, u"貼り付け"_s);
  name(ToolButton2, u"ブラウザで表示"_s, Label3);
  name(ToolButton5, u"背景色"_s, Label4);
  name(ToolButton8, u"フォント"_s, Label9);
  name(ComboBox1, u"文字列の幅"_s, Label2);
  name(ComboBox1->lineEdit(), u"文字列の幅"_s);
  name(ToolButton15, u"画像を左に挿入"_s);
  name(ToolButton16, u"画像を中央に挿入"_s);
  name(ToolButton17, u"画像を右に挿入"_s);
  name(Edit4, u"挿入画像のファイル名"_s, Label12);
  name(Label8, u"オンラインヘルプ"_s);
  name(Edit1, u"ページタイトル"_s, Label6);
  name(Edit2, u"ファイル名"_s, Label1);
  name(Edit3, u"背景画像のファイル名"_s, Label11);
  name(Label10, u"バージョン情報"_s);
  name(Memo1, u"ページの本文"_s);
  // The button that a toolbar shows for the controls it has no room for.
  for (QToolBar* bar : {ToolBar1, ToolBar2})
    for (QToolButton* button :
         bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
      if (IsToolBarExtension(button)) name(button, u"ツールバーの続き"_s);
}

// The page is streamed from the editor's blocks into the file: neither the page nor the text
// is ever held whole, and the editor's wrapping and display are left as they are.
void TForm1::ToolButton2Click() {
  const QString fileName = Edit2->text();
  PageSettings settings;
  settings.Title = Edit1->text();
  settings.Width = ComboBox1->currentText();
  settings.BackgroundImage = Edit3->text();
  // The face as the font is named, not the installed one the editor draws it with.
  settings.FontSize = Memo1Font.PointSize(Memo1->logicalDpiY());
  settings.FontName = Memo1Font.ToQFont().family();
  settings.TextColour = Memo1TextColour();
  settings.BackgroundColour = ToColour(Memo1->palette().color(QPalette::Base));
  {
    const BusyCursor busy;
    PageFile file(pageWrite_);
    file.Write(fileName, [&](LineSink& sink) {
      PageTemplate page(sink);
      page.WriteHead(settings);
      ForEachHardLine(*Memo1->document(), [&page](QStringView line) { page.WriteBodyLine(line); });
      page.WriteFoot();
    });
  }
  ShellOpen(shell_, this, fileName);
}

// Memo1Font keeps the font as it was chosen: the draft keeps that, and a colour that stands for
// the window-text colour follows the palette.
void TForm1::SetMemo1Font(const TFontValue& font) {
  Memo1Font = font;
  ApplyFont(*Memo1, Memo1Font);
}

void TForm1::SetMemo1Background(const QColor& color) {
  QPalette palette = Memo1->palette();
  palette.setColor(QPalette::Base, color);
  Memo1->setPalette(palette);
}

// A colour that stands for the window-text colour is read as that colour is now.
Colour TForm1::Memo1TextColour() const {
  return Memo1Font.Color.IsSystem() ? Memo1Font.Color.ResolveColour()
                                    : ToColour(Memo1->palette().color(QPalette::Text));
}

// The editor follows the system's window-text colour while its font stands for it. Qt hands
// the application's palette change to the window's event() only, never to changeEvent().
bool TForm1::event(QEvent* event) {
  if (event->type() == QEvent::ApplicationPaletteChange && Memo1Font.Color.IsSystem())
    ApplyFont(*Memo1, Memo1Font);
  return QMainWindow::event(event);
}

// The editor's own paste: at the caret, replacing the selection; nothing without text.
void TForm1::Label7Click() { Memo1->paste(); }

// The choosers are made when first used, which keeps start-up short; from then on each keeps
// its own last choice for the rest of the run.
TColorDialog& TForm1::ColorDialog() {
  if (!ColorDialog1) {
    ColorDialog1 = new TColorDialog(this);
    ColorDialog1->setObjectName(u"ColorDialog1"_s);
  }
  return *ColorDialog1;
}

TFontDialog& TForm1::FontDialog() {
  if (!FontDialog1) {
    FontDialog1 = new TFontDialog(this);
    FontDialog1->setObjectName(u"FontDialog1"_s);
  }
  return *FontDialog1;
}

void TForm1::ToolButton5Click() {
  if (!ColorDialog().Execute()) return;
  SetMemo1Background(ColorDialog().Color());
  emit DraftStateChanged();
}

void TForm1::ToolButton8Click() {
  if (!FontDialog().Execute()) return;
  SetMemo1Font(FontDialog().Font());
  emit DraftStateChanged();
}

void TForm1::ToolButton15Click() {
  InsertImageTag(u"<img src=\""_s + Edit4->text() + u"\" align=\"left\" hspace=\"10\" alt=\"\">"_s);
}

void TForm1::ToolButton16Click() {
  InsertImageTag(u"<div align=\"center\"><img src=\""_s + Edit4->text() +
                 u"\" vspace=\"10\" alt=\"\"></div>"_s);
}

void TForm1::ToolButton17Click() {
  InsertImageTag(u"<img src=\""_s + Edit4->text() +
                 u"\" align=\"right\" hspace=\"10\" alt=\"\">"_s);
}

// The tag travels through the clipboard and is pasted like any text; the clipboard is left
// empty.
void TForm1::InsertImageTag(const QString& tag) { PasteThroughClipboard(clipboard_, *Memo1, tag); }

void TForm1::Label8Click() { ShellOpen(shell_, this, OnlineHelpAddress()); }

void TForm1::TakeIcon() { setWindowIcon(ProgramIcon()); }

void TForm1::MakeAboutBox() {
  if (!AboutBox) AboutBox = new TAboutBox(shell_, this);
}

// Modal: the main window takes no input until the box is closed; its result is not needed.
void TForm1::Label10Click() {
  MakeAboutBox();
  AboutBox->exec();
}
