/*
 * Translates errno values into the program's own I/O codes and pairs codes with the Japanese
 * messages carried by the exception.
 */
#include "InOutError.h"

#include <cerrno>

EInOutError::EInOutError(int code) : Exception(InOutErrorMessage(code)), code_(code) {}

QString InOutErrorMessage(int code) {
  switch (code) {
    case 2:
      return QStringLiteral("ファイルが見つかりません");
    case 3:
      return QStringLiteral("不正なファイル名です");
    case 4:
      return QStringLiteral("オープンしたファイルが多すぎます");
    case 5:
      return QStringLiteral("ファイルへのアクセスが拒否されました");
    case 100:
      return QStringLiteral("ファイルの末尾以降を読み込みました");
    case 101:
      return QStringLiteral("ディスクがいっぱいです");
    case 106:
      return QStringLiteral("入力値が数値ではありません");
    // FileNotOpenForOutput (105) lands here too and shows just its number.
    default:
      return QStringLiteral("I/O エラー (%1)").arg(code);
  }
}

EInOutError EInOutError::FromErrno(int error) {
  switch (error) {
    // PageFile opens with O_CREAT, so there ENOENT points to the path, not to a missing file.
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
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
      // The message is built here because errno numbers overlap the program's codes: EIO, 5 on
      // Linux, would otherwise read as access denied.
      return EInOutError(error, QStringLiteral("I/O エラー (%1)").arg(error));
  }
}
