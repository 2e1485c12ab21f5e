#pragma once

#include "Exception.h"

// An input/output failure of the page file, with its numeric code.
class EInOutError : public Exception {
 public:
  // An error of the program's own code table.
  explicit EInOutError(int code);
  // A system error. One without a row of its own keeps its number and the generic message,
  // even where that number equals a table code (EIO is 5, which is not "access denied").
  static EInOutError FromErrno(int error);

  int ErrorCode() const noexcept { return code_; }

 private:
  EInOutError(int code, QString message) : Exception(std::move(message)), code_(code) {}
  int code_;
};

// Fixed message for an I/O error code.
QString InOutErrorMessage(int code);

namespace InOutCode {
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
// Another writer holds the file; shown with the generic message.
inline constexpr int SharingViolation = 32;
inline constexpr int ReadBeyondEndOfFile = 100;
inline constexpr int DiskWriteError = 101;
inline constexpr int FileNotOpenForOutput = 105;
inline constexpr int InvalidNumericFormat = 106;
}  // namespace InOutCode
