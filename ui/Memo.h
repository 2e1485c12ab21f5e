#pragma once

#include <QPlainTextEdit>

// The editor of the page body. Text from the clipboard, the selection or a paste goes in as
// plain text only, straight into the document.
class TMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TMemo(QWidget* parent = nullptr);

  // Inserts the text at the caret, replacing the selection, as one undo step.
  void InsertText(const QString& text);

 protected:
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
};
