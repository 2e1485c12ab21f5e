/*
 * Turns the argument list into a TCommandLine in one pass from left to right, then judges from
 * that result and the environment whether a window system can be named at all. ParseCommandLine
 * stops at the first argument that settles the action, so "--help --bogus" shows the help and
 * "--bogus --help" is an error. MissingDisplay reads the parsed platform and displayGiven, so it
 * comes after the parse. Results and errors go back as values; printing and the exit status are
 * the caller's.
 */
#include "CommandLine.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "Version.h"

namespace {

// Qt's options that take a value in the next argument (QGuiApplication, QApplication and the
// xcb platform), without their leading dash.
constexpr std::array kQtOptionsWithValue = {
    std::string_view("platform"),
    std::string_view("platformpluginpath"),
    std::string_view("platformtheme"),
    std::string_view("plugin"),
    std::string_view("qwindowgeometry"),
    std::string_view("geometry"),
    std::string_view("qwindowtitle"),
    std::string_view("title"),
    std::string_view("qwindowicon"),
    std::string_view("icon"),
    std::string_view("session"),
    std::string_view("style"),
    std::string_view("stylesheet"),
    std::string_view("display"),
    std::string_view("name"),
    std::string_view("visual"),
};
// Qt's options that stand alone.
constexpr std::array kQtFlags = {std::string_view("reverse"), std::string_view("widgetcount"),
                                 std::string_view("nograb"), std::string_view("dograb")};
// Qt's options that carry their value after "=".
constexpr std::array kQtOptionsWithEquals = {std::string_view("style="),
                                             std::string_view("stylesheet="),
                                             std::string_view("qmljsdebugger=")};

template <class List>
bool Contains(const List& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

bool SocketExists(const std::string& path) {
  struct stat status {};
  // stat follows symbolic links, so a link to a socket counts; a missing path or a plain file of
  // that name does not.
  return stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

bool HasWaylandSocket(const TEnvironment& environment) {
  std::string socket = environment("WAYLAND_DISPLAY");
  if (socket.empty()) socket = "wayland-0";
  // An absolute name is used as it stands, a relative one is looked up in the runtime folder:
  // "wayland-1" with "/run/user/1000" gives "/run/user/1000/wayland-1". The default above also
  // keeps front() from meeting an empty string.
  if (socket.front() == '/') return SocketExists(socket);
  const std::string runtime = environment("XDG_RUNTIME_DIR");
  return !runtime.empty() && SocketExists(runtime + '/' + socket);
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  TCommandLine result;
  // One page may be given; a second argument is one too many.
  const auto takePage = [&result](const std::string& argument) {
    // False tells the caller to return at once with the error filled in. For "a b" the page stays
    // "a" and the error names "b".
    if (result.hasPage) {
      result.action = TCommandLine::Action::Error;
      result.error = "unexpected argument '" + argument + "'";
      return false;
    }
    result.hasPage = true;
    result.page = argument;
    return true;
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "--" ends the options: what follows is the page, however it looks.
    if (argument == "--") {
      // The first step passes the "--" itself. After it "--help" is a page name; with nothing
      // after it the loop does not run and the action stays Run.
      for (++i; i < arguments.size(); ++i)
        if (!takePage(arguments[i])) return result;
      return result;
    }
    if (argument == "--help" || argument == "-h") {
      result.action = TCommandLine::Action::Help;
      return result;
    }
    if (argument == "--version") {
      result.action = TCommandLine::Action::Version;
      return result;
    }
    // Qt takes its options with one dash or two.
    std::string_view name(argument);
    // "-style" and "--style" both become "style". A lone "-" or a word without a dash gets an
    // empty name, so a page called "style" is not taken for the option.
    if (name.size() > 1 && name[0] == '-')
      name.remove_prefix(name[1] == '-' ? 2 : 1);
    else
      name = {};
    if (!name.empty() && Contains(kQtOptionsWithValue, name)) {
      if (i + 1 == arguments.size()) {
        result.action = TCommandLine::Action::Error;
        result.error = "option '" + argument + "' needs a value";
        return result;
      }
      result.qtArguments.push_back(i);
      // The increment makes the loop skip the value: for "-style fusion a.html" positions 0 and 1
      // are stored and the loop goes on at 2, the page. RunProgram adds 1 to each position for the
      // program name in argv.
      result.qtArguments.push_back(++i);
      if (name == "platform") result.platform = arguments[i];
      if (name == "display") result.displayGiven = true;
      continue;
    }
    // An empty name matches no prefix, so "style=x" without a dash goes on to be a page.
    // "-platform=xcb" is in none of the lists and ends as an unknown option.
    if ((!name.empty() && Contains(kQtFlags, name)) ||
        std::any_of(kQtOptionsWithEquals.begin(), kQtOptionsWithEquals.end(),
                    [name](std::string_view prefix) { return name.starts_with(prefix); })) {
      result.qtArguments.push_back(i);
      continue;
    }
    // "-" would be standard input, which is not read: it is no page name here.
    if (!argument.starts_with('-')) {
      if (!takePage(argument)) return result;
      continue;
    }
    result.action = TCommandLine::Action::Error;
    result.error =
        (argument.size() > 1 ? "unknown option '" : "unexpected argument '") + argument + "'";
    return result;
  }
  return result;
}

std::string UsageText() {
  return "Usage: sheetloom [OPTION]... [PAGE]\n"
         "Turn typed text into a web page (HTML 4.01, Shift_JIS) and open it in the browser.\n"
         "The page is written in the current folder.\n"
         "\n"
         "PAGE, a page that Sheetloom wrote, starts the window with its title, file name,\n"
         "width, background picture, font, colours and text, for editing; the browser button\n"
         "writes it again. Any other file (another program's page, one edited by hand outside\n"
         "its text or saved in another encoding than Shift_JIS, cut short, or none that can be\n"
         "read) is refused with one line and exit status 2 before any window shows, and nothing\n"
         "is changed; with a display, an error box says the same in Japanese first.\n"
         "\n"
         "  -h, --help     show this help and exit\n"
         "      --version  show the version and exit\n"
         "      --         end of options: what follows is the page\n"
         "\n"
         "Qt's own options are accepted, for example -platform NAME, -style NAME,\n"
         "-display DISPLAY (X11), -reverse.\n";
}

std::string VersionText() {
  return std::string(SHEETLOOM_PRODUCT_NAME) + ' ' + SHEETLOOM_FILE_VERSION + '\n';
}

std::string MissingDisplay(const TCommandLine& commandLine, const TEnvironment& environment) {
  std::string platforms = commandLine.platform;
  if (platforms.empty()) platforms = environment("QT_QPA_PLATFORM");
  bool wantsX11 = platforms.empty();
  bool wantsWayland = platforms.empty();
  // QT_QPA_PLATFORM may list fallbacks ("wayland;xcb"); a platform's options follow ":".
  std::size_t start = 0;
  while (start <= platforms.size() && !platforms.empty()) {
    // For "wayland;xcb" the entries run from 0 to 7 and from 8 to 11, then start is 12 and the
    // loop ends. A trailing ";" gives an empty entry, which is passed over.
    std::size_t end = platforms.find(';', start);
    if (end == std::string::npos) end = platforms.size();
    const std::string entry = platforms.substr(start, end - start);
    const std::string plugin = entry.substr(0, entry.find(':'));
    if (plugin == "xcb")
      wantsX11 = true;
    else if (plugin.starts_with("wayland"))
      wantsWayland = true;
    else if (!plugin.empty())
      return {};  // needs no display of ours to check
    start = end + 1;
  }
  // One window system within reach is enough. For X11 a display name will do; whether it answers
  // shows only when QApplication connects.
  if (wantsX11 && (commandLine.displayGiven || !environment("DISPLAY").empty())) return {};
  if (wantsWayland && HasWaylandSocket(environment)) return {};
  if (wantsX11 && wantsWayland)
    return "cannot open a display: neither DISPLAY (X11) nor a Wayland socket is set";
  if (wantsX11) return "cannot open an X11 display: DISPLAY is not set";
  return "cannot open a Wayland display: no Wayland socket found";
}

std::string ProcessEnvironment(const char* name) {
  const char* value = std::getenv(name);
  // A std::string cannot be made from a null pointer, so unset becomes empty; callers cannot tell
  // it from a variable set to nothing.
  return value ? value : "";
}
