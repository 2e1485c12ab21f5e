#pragma once

#include <QLineEdit>

// A single-line box whose every paste (Ctrl+V, Shift+Insert, the middle button, the context
// menu) reads the clipboard once, through ReadClipboardText, and inserts exactly that text;
// without text nothing changes, the selection included.
class TEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TEdit(const QString& text = QString(), QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void InsertPasted(const QString& text);
  void EndUndoStep();
};
