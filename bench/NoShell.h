#pragma once

#include "ShellService.h"

// The benchmarks' shell: the page is written, and no browser is started.
class NoShell : public TShellService {
 public:
  void ShellExecute(QWidget*, const QString&, const QString&, const QString&, const QString&,
                    int) override {}
};
