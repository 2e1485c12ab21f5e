#pragma once

class QPlainTextEdit;
class QWidget;

// The editor holding one very long line, as a minified page pasted as the body is: keystrokes in
// it, the window's longest stall while it sits idle with the caret in that line, and the paste of
// a longer one. Prints its rows.
void LongLineRows(QWidget& window, QPlainTextEdit& memo);
