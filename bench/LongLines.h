#pragma once

class QPlainTextEdit;
class QWidget;

// The editor holding one very long line, as a minified page pasted as the body is: keystrokes in
// it, the window's longest stall while it sits idle with the caret in that line, and the paste of
// a longer one; with `shapes`, the same for lines with few break opportunities or none (a
// character repeated, hex, base64, an address, Thai, a mix). Prints its rows.
void LongLineRows(QWidget& window, QPlainTextEdit& memo, bool shapes = false);
