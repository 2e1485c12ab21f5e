/*
 * Swaps in a message handler that queues what Qt logs, then puts the former one back and replays
 * the queue through it in order. HoldStartupMessages must come before ReleaseHeldMessages, since
 * it saves the handler to restore. A fatal message is not queued: it ends the process.
 */
#include "StartupMessages.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

QtMessageHandler previousHandler = nullptr;

// What Qt says while the application object is made, kept back until it is known whether the
// window system could be reached.
struct HeldMessage {
  QtMsgType type;
  QByteArray file, function, category;
  int line;
  QString text;
};
std::vector<HeldMessage> heldMessages;
std::mutex heldMutex;  // Qt may start threads of its own meanwhile
std::atomic<bool> pageRefused = false;

void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
  // _Exit ends the run before Qt's own abort and skips destructors and exit handlers; the queued
  // messages are dropped.
  if (type == QtFatalMsg) {
    if (pageRefused) std::_Exit(2);
    std::fputs("sheetloom: cannot open a display: no window system could be reached\n", stderr);
    std::_Exit(1);
  }
  const std::lock_guard lock(heldMutex);
  // The context holds bare pointers, so the byte arrays copy the strings to outlast this call.
  heldMessages.push_back(
      {type, context.file, context.function, context.category, context.line, message});
}

}  // namespace

void HoldStartupMessages() { previousHandler = qInstallMessageHandler(StartupMessageHandler); }

void ReleaseHeldMessages() {
  qInstallMessageHandler(previousHandler);
  std::vector<HeldMessage> held;
  {
    // Swapped out under the lock and replayed without it, so the former handler does not run with
    // the mutex held.
    const std::lock_guard lock(heldMutex);
    held.swap(heldMessages);
  }
  for (const HeldMessage& message : held) {
    const auto chars = [](const QByteArray& bytes) {
      return bytes.isNull() ? nullptr : bytes.constData();
    };
    const QMessageLogContext context(chars(message.file), message.line, chars(message.function),
                                     chars(message.category));
    if (previousHandler) previousHandler(message.type, context, message.text);
  }
}

void SetStartupPageRefused(bool refused) { pageRefused = refused; }
