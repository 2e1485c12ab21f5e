#pragma once

#include "Exception.h"

// An input/output failure of the page file, with its numeric code.
class EInOutError : public Exception {
 public:
  explicit EInOutError(int code);
  int ErrorCode() const noexcept { return code_; }

 private:
  int code_;
};

// Fixed message for an I/O error code.
QString InOutErrorMessage(int code);

// Maps an errno value to the program's I/O error code.
int InOutErrorCodeFromErrno(int error);

namespace InOutCode {
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int DiskWriteError = 101;
inline constexpr int FileNotOpenForOutput = 105;
}  // namespace InOutCode
