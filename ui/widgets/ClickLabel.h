#pragma once

#include <QLabel>

// A label that acts as a link: hand cursor, and signals for a click and for the mouse
// entering and leaving it.
class TClickLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TClickLabel(QWidget* parent = nullptr);

  // A screen reader is told the label is a link (it opens an address) rather than a button.
  void SetLink(bool link) { link_ = link; }
  bool IsLink() const { return link_; }

  // A caption in which "&" before a letter underlines it, as on a menu ("&&" is "&" itself); it
  // makes no keyboard shortcut. text() is the caption as read, without the marks.
  void SetCaption(const QString& caption);

 signals:
  void clicked();
  void entered();
  void left();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool pressed_ = false;
  bool link_ = false;
  // The caption with its marks, where it has any.
  QString marked_;
};
