#pragma once

#include <QMainWindow>

class TShellService;

// The main window: two toolbars with every page setting and command, and the editor.
class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(TShellService& shell, QWidget* parent = nullptr);

 private:
  TShellService& shell_;
};
