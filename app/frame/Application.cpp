#include "Application.h"

#include <QApplication>
#include <QMessageBox>

#include "DescriptorReserve.h"
#include "Exception.h"

void TMessageBoxErrorDisplay::ShowError(const QString& caption, const QString& message) {
  QMessageBox box(QMessageBox::Critical, caption, ErrorBoxText(message), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

QString ErrorBoxText(const QString& message) {
  // Every character outside ASCII is a byte of 0x80 or more in Shift_JIS, so comparing the
  // code point with "." orders the characters as their Shift_JIS bytes do.
  if (message.isEmpty() || message.back() <= QLatin1Char('.')) return message;
  return message + QLatin1Char('.');
}

void TApplication::HandleException(std::exception_ptr error) noexcept {
  QString message;
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    message = e.Message();
  } catch (const std::exception& e) {
    message = QString::fromLocal8Bit(e.what());
  } catch (...) {
    message = QStringLiteral("不明なエラーです");
  }
  ShowError(message);
}

void TApplication::ShowError(const QString& message) noexcept {
  try {
    // The failure may have been a full descriptor table, and the box needs a few to be drawn.
    const TDescriptorReserveReleased reserve;
    (errorDisplay_ ? errorDisplay_ : &messageBox_)->ShowError(Title, message);
  } catch (...) {
    // Nothing more can be shown; the event loop goes on.
  }
}

TApplication& TApplication::Instance() {
  static TApplication application;
  return application;
}
