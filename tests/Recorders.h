#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "Application.h"
#include "ShellService.h"

// Records what the windows ask the shell to open, so that no browser ever starts.
class TRecordingShell : public TShellService {
 public:
  struct Call {
    QWidget* owner;
    QString verb, target, parameters, directory;
    int showCommand;
  };
  QList<Call> calls;

  void ShellExecute(QWidget* owner, const QString& verb, const QString& target,
                    const QString& parameters, const QString& directory, int showCommand) override {
    calls.append({owner, verb, target, parameters, directory, showCommand});
  }
};

// Records the messages that would be shown in the error box.
class TRecordingErrors : public TErrorDisplay {
 public:
  void ShowError(const QString&, const QString& message) override { messages << message; }
  QStringList messages;
};
