#pragma once

#include <QIcon>
#include <QList>
#include <QMainWindow>

#include "DraftFormat.h"
#include "FontDialog.h"
#include "PageFile.h"
#include "PageSettings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTextDocument;
class QToolBar;
class QToolButton;
class TAboutBox;
class TClickLabel;
class TClipboardService;
class TColorDialog;
class TFontDialog;
class TMemo;
class TShellService;

// The main window: two toolbars with every page setting and command, and the editor whose
// text, font and background colour make the page. Controls carry their names as objectName.
class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  TForm1(TShellService& shell, TClipboardService& clipboard, QWidget* parent = nullptr);

  // The program's icon, at every size a desktop may show it: the window system is sent all of
  // them, which costs a shown window some milliseconds, so the program gives the icon right
  // after the first frame, which does not show it.
  void TakeIcon();
  // The version-information box: made by MakeAboutBox, hidden, as this window's child (the
  // program asks for it right after the first frame, which does not need it, and Label10 when
  // it finds none), or given, as tests do.
  void MakeAboutBox();
  void SetAboutBox(TAboutBox* box) { AboutBox = box; }
  // How the preview's bytes reach the page file; tests replace it to fail any single write.
  void SetPageWriteFunction(PageFile::WriteFunction write) { pageWrite_ = std::move(write); }

  // Takes a page read back from its file, before the window is shown: the settings fill the
  // boxes, the editor's font and colours, `body` (the editor's text, as the page reader gives
  // it) the editor, in one load without undo (a big one goes on once the window is shown; see
  // TMemo::TakingText), and `fileName` the file-name box as it is given.
  // What the page does not carry (the font's style, the image box) stays as the window starts.
  // Returns why the window cannot hold the page (a box's text too long, a face or size the
  // editor's font cannot take), and then changes nothing; empty once loaded. `message`, if
  // given, receives the same in Japanese for the error box.
  QString LoadPage(const PageSettings& settings, QString body, const QString& fileName,
                   QString* message = nullptr);

  // The toolbar pictures, in their fixed order.
  const QList<QIcon>& Pictures() const { return ImageList1; }

  // What a draft keeps of the window besides the editor's text, and the way back to it: the
  // restored text starts a fresh undo history, as a loaded text does (and a big one goes in
  // a slice at a time, as a page's does).
  TDraftState DraftState() const;
  void RestoreDraft(const TDraftState& state, const QString& text);
  const QTextDocument& Memo1Document() const;

  // Whether the editor is still taking in a text too big to go in at once (a paste, a page, a
  // draft): until then its text is neither the old nor the new one, and the browser button and
  // the font button wait.
  bool Memo1Busy() const;

 signals:
  // A box, the editor's font or background colour, or its caret or selection changed.
  void DraftStateChanged();
  // The editor began to take in a text a slice at a time, or it is all in.
  void Memo1BusyChanged(bool busy);

 public slots:
  // Writes the page that the window describes and has the shell open it.
  void ToolButton2Click();
  // Pastes the clipboard's text at the caret.
  void Label7Click();
  // The editor's background colour and font, through the choosers.
  void ToolButton5Click();
  void ToolButton8Click();
  // Image tags for the file named in Edit4: floated left, centred, floated right.
  void ToolButton15Click();
  void ToolButton16Click();
  void ToolButton17Click();
  // The online help page, and the version-information box.
  void Label8Click();
  void Label10Click();

 protected:
  bool event(QEvent* event) override;

 private:
  void CreateToolBar1();
  void CreateToolBar2();
  void CreateMemo1();
  void NameControls();
  void ConnectDraftSignals();
  void FollowMemo1Busy();
  void InsertImageTag(const QString& tag);
  TColorDialog& ColorDialog();
  TFontDialog& FontDialog();
  Colour Memo1TextColour() const;
  // The editor's font as the window starts.
  static TFontValue Memo1InitialFont();
  // The editor's font, kept in Memo1Font, and its background colour.
  void SetMemo1Font(const TFontValue& font);
  void SetMemo1Background(const QColor& color);

  TShellService& shell_;
  TClipboardService& clipboard_;
  TAboutBox* AboutBox = nullptr;
  PageFile::WriteFunction pageWrite_;
  QList<QIcon> ImageList1;

  QToolBar* ToolBar1 = nullptr;
  TClickLabel* Label7 = nullptr;
  QLabel* Label3 = nullptr;
  QToolButton* ToolButton2 = nullptr;
  QLabel* Label4 = nullptr;
  QToolButton* ToolButton5 = nullptr;
  QLabel* Label9 = nullptr;
  QToolButton* ToolButton8 = nullptr;
  QLabel* Label2 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QLabel* Label12 = nullptr;
  QToolButton* ToolButton15 = nullptr;
  QToolButton* ToolButton16 = nullptr;
  QToolButton* ToolButton17 = nullptr;
  QLineEdit* Edit4 = nullptr;
  TClickLabel* Label8 = nullptr;

  QToolBar* ToolBar2 = nullptr;
  QLabel* Label6 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QLabel* Label11 = nullptr;
  QLineEdit* Edit3 = nullptr;
  TClickLabel* Label10 = nullptr;

  TMemo* Memo1 = nullptr;
  // Memo1's font with its script and colour; the colour may stand for the window-text colour.
  TFontValue Memo1Font;

  TColorDialog* ColorDialog1 = nullptr;
  TFontDialog* FontDialog1 = nullptr;
};
