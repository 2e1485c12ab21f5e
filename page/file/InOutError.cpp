/*
 * Builds I/O errors that carry a code and a Japanese message. FromErrno folds system errors into
 * InOutCode values, for which the one-argument constructor looks up the text in InOutErrorMessage;
 * a code without a case there gets a generic message showing its number.
 */
#include "InOutError.h"

#include <cerrno>

namespace {

// A code without a message of its own.
QString GenericMessage(int code) { return QStringLiteral("I/O エラー (%1)").arg(code); }

}  // namespace

EInOutError::EInOutError(int code) : Exception(InOutErrorMessage(code)), code_(code) {}

QString InOutErrorMessage(int code) {
  using namespace InOutCode;
  switch (code) {
    case FileNotFound:
      return QStringLiteral("ファイルが見つかりません");
    case PathNotFound:
      return QStringLiteral("不正なファイル名です");
    case TooManyOpenFiles:
      return QStringLiteral("オープンしたファイルが多すぎます");
    case AccessDenied:
      return QStringLiteral("ファイルへのアクセスが拒否されました");
    case ReadBeyondEndOfFile:
      return QStringLiteral("ファイルの末尾以降を読み込みました");
    case DiskWriteError:
      return QStringLiteral("ディスクがいっぱいです");
    case InvalidNumericFormat:
      return QStringLiteral("入力値が数値ではありません");
    default:
      return GenericMessage(code);
  }
}

EInOutError EInOutError::FromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      // ENOENT lands here too, so a missing file gets the invalid-name message and not the
      // FileNotFound one.
      return EInOutError(InOutCode::PathNotFound);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return EInOutError(InOutCode::AccessDenied);
    case EMFILE:
    case ENFILE:
      return EInOutError(InOutCode::TooManyOpenFiles);
    case ENOSPC:
    case EDQUOT:
      return EInOutError(InOutCode::DiskWriteError);
    case ENXIO:
      return EInOutError(InOutCode::FileNotOpenForOutput);
    default:
      // Keeps the raw errno and passes the generic text directly: looked up as an InOutCode, the
      // number could pick an unrelated message.
      return EInOutError(error, GenericMessage(error));
  }
}
