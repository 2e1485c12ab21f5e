#pragma once

#include <QClipboard>
#include <QString>
#include <QStringList>
#include <functional>

// What happens on paste. Every way of pasting into the editor and the boxes (Ctrl+V,
// Shift+Insert, the middle button, the context menu, the paste label, the image buttons) reads
// the clipboard here, once, and inserts exactly the text that this read returned; where it
// returned none, nothing changes. TMemo and TEdit route their paths here.
//
// On X11 another program's clipboard is asked by this reader, not by Qt: Qt waits up to 5 s for
// an owner that does not answer, two or three times per paste, with the window frozen. Here the
// window goes on painting and answering the window manager while the owner is asked, and an
// owner that sends nothing for kOwnerSilenceMs gives no text.
//
// Another program sends a big text in pieces: the text comes back in those pieces, joined they
// are the text, so that the editor can take it in piece by piece and give each up once it is
// in. No piece is empty, and none ends inside a character. While the pieces come, `progress`
// (where given) hears the share of the text read so far.
//
// A paste asked for while the program ends (its window closed, the session ending) gives no
// text.
QStringList ReadClipboardPieces(QClipboard::Mode mode, std::function<void(double)> progress = {});
inline QString ReadClipboardText(QClipboard::Mode mode) {
  return ReadClipboardPieces(mode).join(QString());
}

constexpr int kOwnerSilenceMs = 1000;
