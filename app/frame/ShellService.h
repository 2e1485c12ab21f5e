#pragma once

#include <QString>

class QWidget;

inline constexpr int SW_SHOWDEFAULT = 10;

// Hands a file or web address to the desktop so that its registered program shows it.
// Fire and forget: the caller never waits and never hears of a failure.
class TShellService {
 public:
  virtual ~TShellService() = default;
  virtual void ShellExecute(QWidget* owner, const QString& verb, const QString& target,
                            const QString& parameters, const QString& directory,
                            int showCommand) = 0;
};

// The desktop's opener: xdg-open with the target as its one argument, never a shell.
class TXdgShellService : public TShellService {
 public:
  void ShellExecute(QWidget* owner, const QString& verb, const QString& target,
                    const QString& parameters, const QString& directory, int showCommand) override;
};

// The directory of the program's own executable, with a trailing separator.
QString ProgramDirectory();

// How every command opens a target: "open", no parameters, the program's directory.
void ShellOpen(TShellService& shell, QWidget* owner, const QString& target);
