#pragma once

#include <QIcon>
#include <QList>
#include <QMainWindow>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolBar;
class QToolButton;
class TClickLabel;
class TShellService;

// The main window: two toolbars with every page setting and command, and the editor whose
// text, font and background colour make the page. Controls carry their names as objectName.
class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(TShellService& shell, QWidget* parent = nullptr);

  // The toolbar pictures, in their fixed order.
  const QList<QIcon>& Pictures() const { return ImageList1; }

 public slots:
  // Writes the page that the window describes and has the shell open it.
  void ToolButton2Click();

 private:
  void CreateToolBar1();
  void CreateToolBar2();
  void CreateMemo1();

  TShellService& shell_;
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

  QPlainTextEdit* Memo1 = nullptr;
};
