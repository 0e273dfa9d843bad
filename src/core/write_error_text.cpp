/*
 * Maps the errno of a failed write onto fixed Japanese phrases, with codes that mean the same to
 * the user sharing one phrase. Any other errno falls back to a general phrase, with Qt's own text
 * in brackets when there is one.
 */
#include "core/write_error_text.h"

#include <cerrno>

namespace tandrel {

QString write_error_text(int error, const QString& fallback) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return QStringLiteral("保存先のフォルダが見つかりません");
    case EACCES:
    case EPERM:
      return QStringLiteral("保存先に書き込む許可がありません");
    case EROFS:
      return QStringLiteral("保存先は読み取り専用です");
    case ENOSPC:
    case EDQUOT:
      return QStringLiteral("ディスクの空き容量が足りません");
    case EISDIR:
      return QStringLiteral("同じ名前のフォルダがあります");
    case ENAMETOOLONG:
      return QStringLiteral("ファイル名が長すぎます");
    case EIO:
      return QStringLiteral("ディスクの読み書きでエラーが起きました");
    case ENOMEM:
      return QStringLiteral("メモリが足りません");
    default:
      break;
  }
  // An empty fallback gives the general phrase alone, without empty brackets.
  return fallback.isEmpty() ? QStringLiteral("ファイルを書き込めません")
                            : QStringLiteral("ファイルを書き込めません（%1）").arg(fallback);
}

}  // namespace tandrel
