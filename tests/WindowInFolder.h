#pragma once

#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

#include "Unit1.h"

// The main window of one test function, shown with a fresh temporary folder as the current
// directory, so that the pages it writes land there and go with the folder. Open() from init(),
// Close() from cleanup(); a failed Open() fails the test before it runs.
class TWindowInFolder {
 public:
  void Open(TShellService& shell, TClipboardService& clipboard) {
    folder_.emplace();
    QVERIFY(folder_->isValid());
    previous_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder_->path()));
    form_ = std::make_unique<TForm1>(shell, clipboard);
    memo_ = form_->findChild<QPlainTextEdit*>("Memo1");
    QVERIFY(memo_);
  }

  // Shows the window and waits until it is on the screen.
  void Show() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void Close() {
    form_.reset();
    memo_ = nullptr;
    if (!previous_.isEmpty()) QDir::setCurrent(previous_);
    previous_.clear();
    folder_.reset();
  }

  TForm1* Form() const { return form_.get(); }
  QPlainTextEdit* Memo() const { return memo_; }
  QString Path() const { return folder_ ? folder_->path() : QString(); }
  QString FilePath(const QString& name) const { return folder_ ? folder_->filePath(name) : name; }

 private:
  std::optional<QTemporaryDir> folder_;
  QString previous_;
  std::unique_ptr<TForm1> form_;
  QPlainTextEdit* memo_ = nullptr;
};
