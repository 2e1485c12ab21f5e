#pragma once

#include <functional>

class QMainWindow;

// The program's whole run, exactly as `main` runs it: the command line, the application object
// and its settings, the icon, the main window and the about box, then the event loop. `shown`
// is called once the main window is shown, before the loop starts; the start-up benchmark uses
// it to end the run at the first paint of the real program's window.
int RunProgram(int argc, char* argv[], const std::function<void(QMainWindow&)>& shown = {});
