#pragma once

#include <QObject>
#include <QString>
#include <exception>
#include <utility>

#include "Composition.h"

class QWidget;

// Shows an error that a command did not handle.
class TErrorDisplay {
 public:
  virtual ~TErrorDisplay() = default;
  virtual void ShowError(const QString& caption, const QString& message) = 0;
};

// The standard error box: critical icon, one OK button.
class TMessageBoxErrorDisplay : public TErrorDisplay {
 public:
  void ShowError(const QString& caption, const QString& message) override;
};

// The error box's text: the message, plus "." when its last character sorts after ".".
QString ErrorBoxText(const QString& message);

// The application frame: settings that are set once at start-up, and the one guard every
// command runs through, so that no exception ever unwinds through Qt.
class TApplication {
 public:
  QString Title;
  QString HelpFile;  // the help page's address

  // Null restores the standard error box.
  void SetErrorDisplay(TErrorDisplay* display) { errorDisplay_ = display; }

  // Runs a command; whatever it throws ends it and is shown, and the event loop goes on.
  template <class Command>
  void Run(Command&& command) noexcept {
    try {
      CommitComposition();
      std::forward<Command>(command)();
    } catch (...) {
      HandleException(std::current_exception());
    }
  }

  void HandleException(std::exception_ptr error) noexcept;
  // Shows a message in the error box (or the display that stands in for it), captioned with the
  // title.
  void ShowError(const QString& message) noexcept;

  // The program's one application frame.
  static TApplication& Instance();

 private:
  TMessageBoxErrorDisplay messageBox_;
  TErrorDisplay* errorDisplay_ = nullptr;
};

// Connects a signal to a command method through the application's guard.
template <class Sender, class Signal, class Receiver>
QMetaObject::Connection ConnectCommand(Sender* sender, Signal signal, Receiver* receiver,
                                       void (Receiver::*command)()) {
  return QObject::connect(sender, signal, receiver, [receiver, command] {
    TApplication::Instance().Run([&] { (receiver->*command)(); });
  });
}
