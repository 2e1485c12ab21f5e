/*
 * Checks how the address of the help page is chosen from a setting, the program's folder and a
 * relative path to look under. The data-driven test builds a real folder tree for each row and
 * passes its parts to ResolveHelpAddress; the other asks for the addresses of the running program
 * itself. Local addresses are turned back into paths before they are compared, so the URL escaping
 * is tested too.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "HelpPage.h"
#include "ShellService.h"

class TestHelpPage : public QObject {
  Q_OBJECT

 private slots:
  // A folder tree with the help page at `page` (relative to the tree, empty for none) and the
  // program in `program`; `expected` is the page that the address must name, or the address.
  void resolve_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("expected");
    const QString installed = QStringLiteral("usr/share/sheetloom/help.htm");
    QTest::newRow("installed") << installed << "usr/bin"
                               << "" << installed;
    QTest::newRow("build tree") << "build/share/sheetloom/help.htm"
                                << "build/app"
                                << ""
                                << "build/share/sheetloom/help.htm";
    // Left unescaped, '#' would start a fragment and '?' a query, cutting the path short, and
    // "%d/" is no valid percent escape.
    QTest::newRow("prefix with URL syntax in it") << "opt/a #b?c%d/share/sheetloom/help.htm"
                                                  << "opt/a #b?c%d/bin"
                                                  << ""
                                                  << "opt/a #b?c%d/share/sheetloom/help.htm";
    QTest::newRow("no page anywhere") << ""
                                      << "usr/bin"
                                      << ""
                                      << "fallback";
    // The slash at the end makes resolve() create a folder of that name instead of a file.
    QTest::newRow("a folder named help.htm is no page") << "usr/share/sheetloom/help.htm/"
                                                        << "usr/bin"
                                                        << ""
                                                        << "fallback";
    // The page exists here as well, so the setting must win over a page that could be found.
    QTest::newRow("packager's web address wins") << installed << "usr/bin"
                                                 << "https://help.example/help.htm"
                                                 << "https://help.example/help.htm";
  }
  void resolve() {
    QFETCH(QString, page);
    QFETCH(QString, program);
    QFETCH(QString, setting);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // The folder must exist even though it stays empty: the system follows "usr/bin/.." only
    // through a real usr/bin.
    QVERIFY(QDir(root.path()).mkpath(program));
    if (page.endsWith(u'/')) {
      QVERIFY(QDir(root.path()).mkpath(page));
    } else if (!page.isEmpty()) {
      QVERIFY(QDir(root.path()).mkpath(QFileInfo(page).path()));
      QFile file(root.filePath(page));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString address = ResolveHelpAddress(setting, root.filePath(program) + u'/',
                                               {QStringLiteral("../share/sheetloom/help.htm")},
                                               QStringLiteral("fallback"));
    // The fallback and the setting must come back unchanged, so they are compared as plain text
    // and not as file URLs.
    if (expected == u"fallback" || expected == setting) {
      QCOMPARE(address, expected);
    } else {
      const QUrl url(address, QUrl::StrictMode);
      QVERIFY2(url.isValid() && url.isLocalFile(), qPrintable(address));
      // The path from the address is not cleaned first, so one still holding "bin/../share" would
      // fail.
      QCOMPARE(url.toLocalFile(), QFileInfo(root.filePath(expected)).absoluteFilePath());
    }
  }

  // This test runs from the build tree, like scripts/run.sh's program: the address must name
  // the build tree's copy of the page, which exists.
  void programInTheBuildTreeFindsItsPage() {
    for (const QString& address : {HelpPageAddress(), OnlineHelpAddress()}) {
      const QUrl url(address);
      QVERIFY2(url.isLocalFile(), qPrintable(address));
      QVERIFY2(QFileInfo(url.toLocalFile()).isFile(), qPrintable(address));
      // This relies on ProgramDirectory() ending in a slash: "/build/tests/" with ".." added
      // becomes "/build", and the page must lie below that.
      QVERIFY(
          QFileInfo(url.toLocalFile())
              .absoluteFilePath()
              .startsWith(QFileInfo(ProgramDirectory() + QStringLiteral("..")).absoluteFilePath()));
    }
  }
};

QTEST_GUILESS_MAIN(TestHelpPage)
#include "test_help_page.moc"
