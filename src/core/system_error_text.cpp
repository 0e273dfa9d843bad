/*
 * Maps an errno value to a Japanese message for the user, with related codes sharing one text.
 * Codes that exist only on Linux are compiled in only there. Any other value gets a generic
 * message that carries the number.
 */
#include "core/system_error_text.h"

#include <cerrno>

namespace tandrel {

std::string system_error_text(int error) {
  switch (error) {
    // Names and paths.
    case ENOENT: return "ファイルまたはフォルダが見つかりません";
    case ENOTDIR: return "パスの途中がフォルダではありません";
    case EISDIR: return "フォルダです";
    case ENAMETOOLONG: return "名前またはパスが長すぎます";
    case ELOOP: return "シンボリックリンクが多すぎるか、循環しています";
    case EILSEQ: return "ファイルシステムがこの名前の文字を扱えません";
    // rename onto a non-empty folder may report either EEXIST or ENOTEMPTY, so both read the same.
    case EEXIST:
    case ENOTEMPTY: return "同名のファイルが既に存在します";
    case EXDEV: return "別のドライブへは移動できません";
    case EMLINK: return "リンクが多すぎます";
    // Permission.
    case EACCES:
    case EPERM: return "アクセス権がありません";
    case EROFS: return "読み取り専用の場所です";
#ifdef __linux__
    // These four key codes are Linux-specific and are grouped under one message.
    case ENOKEY:
    case EKEYEXPIRED:
    case EKEYREVOKED:
    case EKEYREJECTED: return "暗号化されたフォルダの鍵が使えません（ロックされています）";
#endif
    // Space and resources.
    case ENOSPC: return "ディスクの空き容量が足りません";
    case EDQUOT: return "ディスク使用量の上限に達しました";
    case EFBIG: return "ファイルが大きすぎます";
    case EOVERFLOW: return "ファイルの大きさや番号がこのプログラムで扱える範囲を超えています";
    case EMFILE:
    case ENFILE: return "同時に開けるファイルの数を超えました";
    case ENOMEM:
    case ENOBUFS: return "メモリが足りません";
    case EAGAIN: return "一時的に使えません（少し待ってからやり直してください）";
    case EBUSY:
    case ETXTBSY: return "使用中です";
    case EDEADLK:
    case ENOLCK: return "ほかの処理がロックしています";
    // The medium and the file system.
    case EIO: return "読み書きの際に入出力エラーが起きました";
#ifdef __linux__
    case EREMOTEIO: return "接続先で入出力エラーが起きました";
    case EUCLEAN: return "ファイルシステムが壊れています（検査と修復が必要です）";
    case ENOMEDIUM: return "メディアが入っていません";
    case EMEDIUMTYPE: return "メディアの種類が違います";
#endif
    case EBADMSG: return "データが壊れています（検査値が一致しません）";
    case ENODATA: return "必要なデータがありません";
    // ENODEV and ENXIO are treated alike, as a device that is no longer there.
    case ENODEV:
    case ENXIO: return "装置が見つかりません（取り外された可能性があります）";
    case EOPNOTSUPP: return "このファイルシステムではできない操作です";
    case ENOSYS: return "このシステムではできない操作です";
    case EINVAL: return "この操作はできません";
    // Network and mounted file systems.
    case ESTALE: return "ファイルシステムとの接続が切れています（再接続が必要です）";
    case ENOTCONN: return "ファイルシステムが接続されていません";
    case ETIMEDOUT: return "応答がありません（タイムアウト）";
    case ECONNREFUSED:
    case ECONNRESET:
    case ECONNABORTED:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
#ifdef __linux__
    case ECOMM:
#endif
    // Every network-level failure listed above collapses into this one message, whatever its
    // cause.
    case ENOLINK: return "ネットワーク上の接続先に届きません";
    // Interruptions and the program's own state.
    case EINTR:
    case ECANCELED: return "中断されました";
    case ENOEXEC: return "実行できない形式のファイルです";
    case E2BIG: return "引数が長すぎます";
    // A bad descriptor or address points at the program itself rather than at the file, so no
    // file-related reason is given.
    case EBADF:
    case EFAULT: return "プログラム内部のエラーです";
    // An unlisted value, 0 included, lands here with its number in the text, e.g. error 0 gives
    // the generic message ending in 0.
    default: return "予期しないエラーが起きました（エラー番号 " + std::to_string(error) + "）";
  }
}

}  // namespace tandrel
