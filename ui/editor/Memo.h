#pragma once

#include <QClipboard>
#include <QPlainTextEdit>
#include <functional>
#include <optional>

class TMemoLayout;

// The editor of the page body. Text from the clipboard, the selection or a paste goes in as
// plain text only, straight into the document; every paste reads the clipboard once, through
// ReadClipboardPieces.
class TMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TMemo(QWidget* parent = nullptr);

  // Inserts the text at the caret, replacing the selection, as one undo step. Given in pieces
  // (as a big paste comes), it is taken in piece by piece, each given up once it is in. The
  // caret is shown after the text; where that is far into a giant line, once the idle loop has
  // laid out the line up to it.
  void InsertText(QStringList pieces);

  // What an input method is told: the caret's line, but no more than a window of text around
  // the caret. QInputMethod asks through the two-argument form, QWidget's events through the one.
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;

 protected:
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Long blocks keep their layout's shaping and break points between paints (see the source).
  void KeepLongBlocksShaped(int from, int removed, int added);

  // A caret that waits to be shown is shown now, its line laid out first.
  void ShowCaretNow();
  void KeepViewWhileCaretWaits(const std::function<void()>& handle);

  // Which clipboard the data is, if it is one.
  static std::optional<QClipboard::Mode> ClipboardOf(const QMimeData* source);

  // While the context menu is made: whether the text read for it is there to paste.
  std::optional<bool> menuCanPaste_;
  TMemoLayout* layout_;
  bool caretWaits_ = false;  // to be shown once its line is laid out
};
