#include "Unit2.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QHideEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>

#include "Addresses.h"
#include "Application.h"
#include "ClickLabel.h"
#include "ColorValue.h"
#include "Faces.h"
#include "LightFace.h"
#include "ShellService.h"
#include "Version.h"

namespace {

#include "ProgramIcon.xpm"

using StandardColor::Green;
using StandardColor::Maroon;
using StandardColor::Olive;
// The least room between a label and the panel's edge.
constexpr int Margin = 8;

// A label that sizes itself to its text, as the box's labels all do.
template <class Label = QLabel>
Label* AddLabel(QWidget* parent, const char* name, int left, int top, const QString& text,
                int pixels, const QColor& color) {
  auto* label = new Label(parent);
  label->setObjectName(QLatin1String(name));
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setFont(PixelFont(QStringLiteral("MS UI Gothic"), pixels));
  SetTextColor(label, color);
  label->adjustSize();
  // A text wider than the room to the panel's edge (the installed font decides) would be cut
  // off: such a label moves left just far enough to show all of it.
  const QRect inside = parent->contentsRect().adjusted(Margin, 0, -Margin, 0);
  label->move(std::max(inside.left(), std::min(left, inside.right() + 1 - label->width())), top);
  return label;
}

}  // namespace

TAboutBox::TAboutBox(TShellService& shell, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      shell_(shell) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("バージョン情報"));
  setFixedSize(298, 218);
  setFont(PixelFont(QStringLiteral("ＭＳ Ｐゴシック"), 12));
  setBackgroundRole(QPalette::Button);
  KeepLightFace(this);
  setWindowModality(Qt::ApplicationModal);

  // Outer bevel lowered, inner bevel raised: an etched frame.
  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Panel1->setLineWidth(1);
  Panel1->setMidLineWidth(0);
  Panel1->setGeometry(8, 8, 281, 201);

  ProgramIcon = new QLabel(Panel1);
  ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
  ProgramIcon->setPixmap(QPixmap(ProgramIcon_xpm));
  ProgramIcon->setScaledContents(true);
  ProgramIcon->setGeometry(24, 16, 65, 57);

  ProductName = AddLabel(Panel1, "ProductName", 112, 16,
                         QStringLiteral("ソフト名 ： " SHEETLOOM_PRODUCT_NAME), 12, Olive);
  Version = AddLabel(Panel1, "Version", 112, 40,
                     QStringLiteral("バージョン番号 ： " SHEETLOOM_FILE_VERSION), 12, Olive);
  Label2 = AddLabel(Panel1, "Label2", 120, 64, QStringLiteral(" since 2003.11.23"), 12, Olive);
  Copyright = AddLabel(Panel1, "Copyright", 112, 88,
                       QStringLiteral("著作権表記 ： " SHEETLOOM_COPYRIGHT), 12, Olive);
  Comments = AddLabel(Panel1, "Comments", 24, 112,
                      QStringLiteral("初心者にも簡単に html ファイルが作れるソフト"), 12, Olive);
  Label1 = AddLabel<TClickLabel>(Panel1, "Label1", 80, 136,
                                 QStringLiteral(SHEETLOOM_HOME_PAGE_ADDRESS), 16, Maroon);
  Label1->SetLink(true);

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setGeometry(111, 172, 75, 25);
  OKButton->setDefault(true);

  ConnectCommand(Label1, &TClickLabel::entered, this, &TAboutBox::Label1MouseEnter);
  ConnectCommand(Label1, &TClickLabel::left, this, &TAboutBox::Label1MouseLeave);
  ConnectCommand(Label1, &TClickLabel::clicked, this, &TAboutBox::Label1Click);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::Label1MouseEnter() { SetTextColor(Label1, Green); }

void TAboutBox::Label1MouseLeave() { SetTextColor(Label1, Maroon); }

void TAboutBox::Label1Click() {
  ShellOpen(shell_, this, QStringLiteral(SHEETLOOM_HOME_PAGE_ADDRESS));
}

void TAboutBox::reject() { done(Accepted); }

void TAboutBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  if (parentWidget()) parentWidget()->window()->installEventFilter(this);
  const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!shown) return;
  // The client area is what has a fixed size; centre it (the frame is not known before the
  // first showing).
  QRect box(QPoint(), size());
  box.moveCenter(shown->availableGeometry().center());
  setGeometry(box);
}

// A box that goes away under the mouse gets no leave event for its link; the mouse has left it
// all the same, and the next showing starts from the link's resting colour.
void TAboutBox::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (event->spontaneous()) return;
  Label1MouseLeave();
  if (parentWidget()) parentWidget()->window()->removeEventFilter(this);
}

// The box asks for no minimize button, yet some window managers give it one (openbox, twm).
// Minimized on its own, it would leave its owner blocked with nothing to answer, so it comes
// back at once; minimized together with its owner, it comes back when the owner does. The
// check waits for the events at hand, as a window manager minimizes the two one after the other.
void TAboutBox::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange)
    QTimer::singleShot(0, this, &TAboutBox::KeepInSight);
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::WindowStateChange)
    QTimer::singleShot(0, this, &TAboutBox::KeepInSight);
  return QDialog::eventFilter(watched, event);
}

void TAboutBox::KeepInSight() {
  if (!isVisible() || !isMinimized()) return;
  const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
  if (owner && owner->isMinimized()) return;
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  raise();
  activateWindow();
}
