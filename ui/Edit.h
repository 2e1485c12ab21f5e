#pragma once

#include <QLineEdit>

// A single-line box in which a paste with no text on the clipboard does nothing, instead of
// deleting the selection as Qt's own paste does.
class TEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TEdit(const QString& text = QString(), QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};
