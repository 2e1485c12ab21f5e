/*
 * Checks how the command line is parsed and whether a usable display is found, without needing a
 * display itself. The table rows write a command line as one string, which Split turns into the
 * words for ParseCommandLine. The display test passes the parsed result on to MissingDisplay,
 * together with an environment built from a map and a socket made for the row. The variables of
 * the session running the tests therefore do not decide the outcome.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>
#include <map>

#include "CommandLine.h"
#include "Version.h"

using Action = TCommandLine::Action;
// QFETCH and addColumn need the type known to Qt's meta-type system, and the macro must stand
// outside any namespace.
Q_DECLARE_METATYPE(Action)

namespace {

// Skipping empty parts makes "" give no words at all. The words hold no program name, and a row
// cannot express an argument with a space in it.
std::vector<std::string> Split(const QString& line) {
  std::vector<std::string> words;
  for (const QString& word : line.split(u' ', Qt::SkipEmptyParts))
    words.push_back(word.toStdString());
  return words;
}

// The returned function owns the map, so it stays valid after the caller's temporary is gone. A
// name that is not in the map gives an empty string, just like a variable set to nothing.
TEnvironment Environment(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) {
    const auto found = values.find(name);
    return found == values.end() ? std::string() : found->second;
  };
}

}  // namespace

class TestCommandLine : public QObject {
  Q_OBJECT

 private slots:
  void parse_data() {
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("error");
    QTest::newRow("none") << "" << Action::Run << "";
    QTest::newRow("help") << "--help" << Action::Help << "";
    QTest::newRow("short help") << "-h" << Action::Help << "";
    QTest::newRow("version") << "--version" << Action::Version << "";
    // "xcb" is passed over as the value of -platform, while -reverse takes none, so --help is
    // still read as an option.
    QTest::newRow("help after Qt options") << "-platform xcb -reverse --help" << Action::Help << "";
    QTest::newRow("Qt options, one dash and two")
        << "-platform offscreen --style fusion -stylesheet=a.qss -display :3 -reverse"
        << Action::Run << "";
    // A Qt option's value is a value, even when it looks like one of ours.
    QTest::newRow("value that looks like --help") << "-qwindowtitle --help" << Action::Run << "";
    QTest::newRow("a page") << "page.htm" << Action::Run << "";
    QTest::newRow("a page among Qt options")
        << "-platform xcb page.htm -reverse" << Action::Run << "";
    // The first plain word becomes the page, so the second one is the error.
    QTest::newRow("two pages") << "a.htm b.htm" << Action::Error << "unexpected argument 'b.htm'";
    QTest::newRow("unknown option") << "--bogus" << Action::Error << "unknown option '--bogus'";
    QTest::newRow("single dash") << "-" << Action::Error << "unexpected argument '-'";
    QTest::newRow("Qt option without its value")
        << "-platform" << Action::Error << "option '-platform' needs a value";
    // The first error decides: "x" is the page, "y" is one too many, and the --help after it no
    // longer counts.
    QTest::newRow("error before help")
        << "x y --help" << Action::Error << "unexpected argument 'y'";
    // A lone "--" ends the options: what follows is the page, however it looks.
    QTest::newRow("end of options") << "--" << Action::Run << "";
    QTest::newRow("end of options after Qt's") << "-platform xcb -reverse --" << Action::Run << "";
    // Here "--" is the title's value and does not end the options.
    QTest::newRow("value that is --") << "-qwindowtitle --" << Action::Run << "";
    QTest::newRow("page after --") << "-- page.htm" << Action::Run << "";
    QTest::newRow("option after --") << "-- --help" << Action::Run << "";
    // The first "--" ends the options, so the second is the page.
    QTest::newRow("second --") << "-- --" << Action::Run << "";
    // The page is already a.htm, so the word after "--" is a second page and not a Qt option.
    QTest::newRow("two pages after --")
        << "a.htm -- -platform" << Action::Error << "unexpected argument '-platform'";
  }
  void parse() {
    QFETCH(QString, arguments);
    QFETCH(Action, action);
    QFETCH(QString, error);
    const TCommandLine parsed = ParseCommandLine(Split(arguments));
    QCOMPARE(parsed.action, action);
    QCOMPARE(QString::fromStdString(parsed.error), error);
  }

  // The page, and which arguments are Qt's to take: never the page, whatever it looks like.
  void pageAndQtArguments_data() {
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("qt");
    QTest::newRow("none") << ""
                          << ""
                          << "";
    QTest::newRow("page between options") << "-platform xcb page.htm -reverse -style=fusion"
                                          << "page.htm"
                                          << "-platform xcb -reverse -style=fusion";
    // The "--" itself appears in neither result: it is not the page and is not passed to Qt.
    QTest::newRow("page that looks like an option") << "-reverse -- -platform"
                                                    << "-platform"
                                                    << "-reverse";
    QTest::newRow("value that looks like a page") << "-display page.htm"
                                                  << ""
                                                  << "-display page.htm";
  }
  void pageAndQtArguments() {
    QFETCH(QString, arguments);
    QFETCH(QString, page);
    QFETCH(QString, qt);
    const std::vector<std::string> words = Split(arguments);
    const TCommandLine parsed = ParseCommandLine(words);
    QCOMPARE(parsed.action, Action::Run);
    // An empty page column stands for no page, so a row cannot expect a page whose name is empty.
    QCOMPARE(parsed.hasPage, !page.isEmpty());
    QCOMPARE(QString::fromStdString(parsed.page), page);
    QStringList taken;
    // The parser returns positions, not words, so they must index the same list it was given. In
    // the row with the page between options they are 0, 1, 3 and 4, skipping the page at 2.
    for (const std::size_t at : parsed.qtArguments) taken << QString::fromStdString(words[at]);
    QCOMPARE(taken.join(u' '), qt);
  }

  void versionAndUsage() {
    QCOMPARE(VersionText(), std::string("Sheetloom " SHEETLOOM_FILE_VERSION "\n"));
    QVERIFY(UsageText().starts_with("Usage: sheetloom"));
  }

  void display_data() {
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("qpaPlatform");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("waylandDisplay");  // "socket": the test's own socket
    QTest::addColumn<bool>("usable");
    QTest::newRow("nothing at all") << ""
                                    << ""
                                    << ""
                                    << "" << false;
    QTest::newRow("X11 display") << ""
                                 << ""
                                 << ":5"
                                 << "" << true;
    QTest::newRow("Wayland socket") << ""
                                    << ""
                                    << ""
                                    << "socket" << true;
    QTest::newRow("Wayland name without a socket") << ""
                                                   << ""
                                                   << ""
                                                   << "wayland-9" << false;
    QTest::newRow("-display stands for DISPLAY") << "-display :4"
                                                 << ""
                                                 << ""
                                                 << "" << true;
    // The Wayland socket works, but the platform asked for cannot use it.
    QTest::newRow("xcb asked for, only Wayland") << "-platform xcb"
                                                 << ""
                                                 << ""
                                                 << "socket" << false;
    QTest::newRow("wayland asked for, only X11") << ""
                                                 << "wayland"
                                                 << ":5"
                                                 << "" << false;
    // One usable entry in the list is enough: Wayland has no socket here, but xcb has DISPLAY.
    QTest::newRow("fallback list") << ""
                                   << "wayland;xcb"
                                   << ":5"
                                   << "" << true;
    QTest::newRow("offscreen needs no display") << "-platform offscreen"
                                                << ""
                                                << ""
                                                << "" << true;
    // The environment's offscreen would need no display; the option replaces it with xcb, which
    // has none.
    QTest::newRow("-platform overrides the environment") << "-platform xcb"
                                                         << "offscreen"
                                                         << ""
                                                         << "" << false;
  }
  void display() {
    QFETCH(QString, arguments);
    QFETCH(QString, qpaPlatform);
    QFETCH(QString, display);
    QFETCH(QString, waylandDisplay);
    QFETCH(bool, usable);

    // A new folder for each row keeps the socket's name free, since bind fails where the file
    // exists. The folder's removal also deletes the socket file, which closing the socket leaves
    // behind.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    // A real listening socket in the runtime folder, as a compositor makes.
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(server >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(runtime.filePath(QStringLiteral("wayland-test")));
    // The size includes the closing zero, so a longer path would be cut to fit the field.
    qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
    QCOMPARE(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const TCommandLine parsed = ParseCommandLine(Split(arguments));
    QCOMPARE(parsed.action, Action::Run);
    // The socket stays open until the answer is in, and exists in every row, even where
    // WAYLAND_DISPLAY does not name it. An empty answer means that a display can be used.
    const std::string reason = MissingDisplay(
        parsed,
        Environment(
            {{"QT_QPA_PLATFORM", qpaPlatform.toStdString()},
             {"DISPLAY", display.toStdString()},
             {"WAYLAND_DISPLAY", waylandDisplay == u"socket" ? std::string("wayland-test")
                                                             : waylandDisplay.toStdString()},
             {"XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()).toStdString()}}));
    ::close(server);
    QCOMPARE(reason.empty(), usable);
    // The reason has to fit on one line.
    if (!usable) QVERIFY(reason.find('\n') == std::string::npos);
  }
};

// This main creates no GUI application, so the tests also run where there is no display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
