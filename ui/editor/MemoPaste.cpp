#include "Memo.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

#include "ClipboardText.h"
#include "IntakeProgress.h"

// The editor's side of pasting: what every way of pasting hands it, and the text going in.

// Every way of pasting (the editor's paste, Ctrl+V, Shift+Insert, the middle button, the context
// menu) ends here, handed the clipboard's data. That data is never asked anything: asking another
// program's clipboard waits on it, and Qt's own insertion looks at its first format without
// checking that there is one (an X11 clipboard that nobody owns, or whose owner does not answer,
// has none). The clipboard is read once, for its text.
bool TMemo::canInsertFromMimeData(const QMimeData* source) const {
  if (ClipboardOf(source)) return menuCanPaste_.value_or(true);
  return source && source->hasText();
}

void TMemo::insertFromMimeData(const QMimeData* source) {
  if (const std::optional<QClipboard::Mode> mode = ClipboardOf(source)) {
    qint64 readMs = 0;
    QStringList text = ReadClipboard(*mode, readMs);
    InsertText(std::move(text), readMs);
    return;
  }
  if (source && source->hasText()) InsertText({source->text()});
}

// The menu offers a paste only when the clipboard has text, and its paste inserts the text read
// for the menu, so that the clipboard is read once.
void TMemo::contextMenuEvent(QContextMenuEvent* event) {
  qint64 readMs = 0;
  const QStringList text =
      isReadOnly() ? QStringList() : ReadClipboard(QClipboard::Clipboard, readMs);
  if (progress_ && !intake_) progress_->hide();
  menuCanPaste_ = !text.isEmpty();
  QMenu* menu = createStandardContextMenu(event->pos());
  menuCanPaste_.reset();
  if (QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
    disconnect(paste, &QAction::triggered, nullptr, nullptr);
    connect(paste, &QAction::triggered, this, [this, text] { InsertText(text); });
  }
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

// Another program's big text takes a while to come: the progress indication shows meanwhile.
QStringList TMemo::ReadClipboard(QClipboard::Mode mode, qint64& readMs) {
  QElapsedTimer clock;
  clock.start();
  QStringList text = ReadClipboardPieces(mode, [&](double share) {
    ShowProgress(kPasteCaption.toString(), share < 0 ? -1 : share * kReadShare, clock.elapsed());
  });
  readMs = clock.elapsed();
  return text;
}

std::optional<QClipboard::Mode> TMemo::ClipboardOf(const QMimeData* source) {
  if (!source) return std::nullopt;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (source == clipboard->mimeData(QClipboard::Clipboard)) return QClipboard::Clipboard;
  if (clipboard->supportsSelection() && source == clipboard->mimeData(QClipboard::Selection))
    return QClipboard::Selection;
  return std::nullopt;
}
