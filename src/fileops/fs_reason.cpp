#include "fileops/fs_reason.h"

#include <cerrno>
#include <cstring>

namespace tandrel {

QString fs_reason(int error) {
  switch (error) {
    case ENOENT: return QStringLiteral("ファイルまたはフォルダが見つかりません");
    case ENOTDIR: return QStringLiteral("パスの途中がフォルダではありません");
    case EACCES:
    case EPERM: return QStringLiteral("アクセス権がありません");
    case EROFS: return QStringLiteral("読み取り専用の場所です");
    case EEXIST:
    case ENOTEMPTY: return QStringLiteral("同名のファイルが既に存在します");
    case ENOSPC: return QStringLiteral("ディスクの空き容量が足りません");
    case EDQUOT: return QStringLiteral("ディスク使用量の上限に達しました");
    case EFBIG: return QStringLiteral("ファイルが大きすぎます");
    case ENAMETOOLONG: return QStringLiteral("名前またはパスが長すぎます");
    case EISDIR: return QStringLiteral("フォルダです");
    case EXDEV: return QStringLiteral("別のドライブへは移動できません");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("使用中です");
    case EIO: return QStringLiteral("読み書きの際に入出力エラーが起きました");
    case ELOOP: return QStringLiteral("シンボリックリンクが多すぎます");
    case EMLINK: return QStringLiteral("リンクが多すぎます");
    case EINVAL: return QStringLiteral("この操作はできません");
    default:
      return QStringLiteral("エラー %1 (%2)")
          .arg(error)
          .arg(QString::fromLocal8Bit(std::strerror(error)));
  }
}

}  // namespace tandrel
