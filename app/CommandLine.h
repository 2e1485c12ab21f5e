#pragma once

#include <functional>
#include <string>
#include <vector>

// What the command line asks for, decided before any window system is touched, so that
// --help and --version work on a machine without a display.
struct TCommandLine {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  std::string error;          // for Error: the one-line reason
  std::string platform;       // the value of -platform, if given
  bool displayGiven = false;  // -display was given (an X11 display, overriding DISPLAY)
  bool hasPage = false;       // a page to open was given
  std::string page;           // its name, as given
  // Where Qt's own options and their values stand among the arguments, for QApplication.
  std::vector<std::size_t> qtArguments;
};

// Reads the arguments after the program name: Qt's own options (with their values), for
// QApplication to take, and one page to open, after "--" whatever it looks like; anything else
// is an error.
TCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();
std::string VersionText();

// Looks up an environment variable; empty when unset.
using TEnvironment = std::function<std::string(const char* name)>;

// Whether a window system can be reached with the platform the user asked for (the -platform
// value, else QT_QPA_PLATFORM): X11 needs a display name, Wayland a compositor's socket.
// Platforms that need neither (offscreen, vnc, eglfs...) always pass. Empty when usable,
// otherwise the one-line reason.
std::string MissingDisplay(const TCommandLine& commandLine, const TEnvironment& environment);

// The process's own environment.
std::string ProcessEnvironment(const char* name);
