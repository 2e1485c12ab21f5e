// A paste child: on the X server it is given, pastes what another program holds on the
// clipboard into an emptied editor, the real window's (`sheetloom`) or a plain QPlainTextEdit
// of the same size and font (`qt`, Qt's own paste), and prints, on one line, the milliseconds
// until the text was all in and the window answered again, the extra peak and the kept resident
// memory in bytes, and how many characters arrived. Usage: paste_child sheetloom|qt
#include <QApplication>
#include <QPlainTextEdit>
#include <cstdio>
#include <cstring>

#include "BenchSupport.h"
#include "Clipboard.h"
#include "Memo.h"
#include "NoShell.h"
#include "Startup.h"
#include "Unit1.h"
#include "WindowTiming.h"

namespace {

void PasteInto(QWidget& window, QPlainTextEdit& editor) {
  window.show();
  Responsive(window);
  double ms = 0;
  auto* memo = qobject_cast<TMemo*>(&editor);
  const bench::Memory memory = bench::MeasureMemory([&] {
    ms = bench::Seconds([&] {
           editor.paste();
           // A big text goes in a slice at a time, the window answering meanwhile.
           while (memo && memo->TakingText())
             QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
           Responsive(window);
         }) *
         1e3;
  });
  std::printf("%.3f %lld %lld %lld\n", ms, static_cast<long long>(memory.extraPeak),
              static_cast<long long>(memory.kept),
              static_cast<long long>(editor.document()->characterCount() - 1));
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  ConfigureApplication();
  NoShell shell;
  TQtClipboard clipboard;
  TForm1 form(shell, clipboard);
  auto* memo = form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
  if (argc > 1 && std::strcmp(argv[1], "qt") == 0) {
    QPlainTextEdit plain;
    plain.setFont(memo->font());
    plain.resize(form.size());
    PasteInto(plain, plain);
  } else {
    PasteInto(form, *memo);
  }
  return 0;
}
