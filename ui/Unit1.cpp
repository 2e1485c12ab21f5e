#include "Unit1.h"

TForm1::TForm1(TShellService& shell, QWidget* parent) : QMainWindow(parent), shell_(shell) {
  setWindowTitle(QStringLiteral("Sheetloom"));
}
