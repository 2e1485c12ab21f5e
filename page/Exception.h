#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Base of the program's own errors: a message meant for the user.
class Exception : public std::exception {
 public:
  explicit Exception(QString message) : message_(std::move(message)), what_(message_.toUtf8()) {}
  const QString& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return what_.constData(); }

 private:
  QString message_;
  QByteArray what_;
};
