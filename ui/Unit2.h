#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class TClickLabel;
class TShellService;

// The version-information box: the program's name, version and description, and a link to
// the home page. One instance lives for the whole run; it is only shown and hidden.
class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(TShellService& shell, QWidget* parent = nullptr);

  void Label1MouseEnter();
  void Label1MouseLeave();
  void Label1Click();

  // Every way of closing the box gives the OK result.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Restores the box from a minimize that the window manager allowed against its hints, unless
  // its owner went with it.
  void KeepInSight();

  TShellService& shell_;

  QFrame* Panel1;
  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* Label2;
  QLabel* Copyright;
  QLabel* Comments;
  TClickLabel* Label1;
  QPushButton* OKButton;
};
