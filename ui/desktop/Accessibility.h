#pragma once

class QObject;

// What a screen reader is told about the windows' toolbars: a toolbar leaves out its overflow
// button while that button is hidden (it is shown only when the window is too narrow for the
// toolbar). The click label tells its own (widgets/ClickLabel).
// Installs the interfaces once; call it before the first window is built.
void InstallAccessibleInterfaces();

// Whether the control is a toolbar's overflow button, which Qt's style makes of a private class.
bool IsToolBarExtension(const QObject* control);
