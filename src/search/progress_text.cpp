/*
 * Builds the search engine's Japanese progress, warning and completion lines from counts, folder
 * paths and errno values. Each function returns one finished line. start_folder_line reports the
 * common not-found and permission errors as a missing folder, and any other error with its system
 * text.
 */
#include "search/progress_text.h"

#include "core/system_error_text.h"

#include <cerrno>

namespace tandrel {

std::string group_digits(size_t value) {
  std::string digits = std::to_string(value);
  // Commas go in from the right so earlier positions stay valid: "1234567" gets one at 4
  // ("1234,567"), then at 1 ("1,234,567"). Three digits or fewer start at pos <= 0 and get none.
  for (int pos = int(digits.size()) - 3; pos > 0; pos -= 3) digits.insert(size_t(pos), ",");
  return digits;
}

std::string list_start_line(size_t count) {
  return "メモリ内絞り込み開始... " + std::to_string(count) + "件";
}

std::string progress_line(size_t scanned, size_t hits) {
  return "検索中... 走査 " + group_digits(scanned) + "件 / ヒット " + group_digits(hits) + "件";
}

std::string command_error_line(const std::string& error) { return "OSコマンド実行エラー: " + error; }

std::string denied_line(int count) {
  return "⚠ 許可がなく中を調べられなかったフォルダ/ファイル: " + std::to_string(count) +
#ifdef __APPLE__
         "件（macOSの「システム設定 > プライバシーとセキュリティ」でアクセスを許可すると検索できます）";
#else
         "件（フォルダのアクセス権を確認するか、読み取りを許可されたユーザーで実行すると検索できます）";
#endif
}

std::string missing_folder_line(const std::string& folder) {
  return "⚠ フォルダが見つかりません: " + folder;
}

std::string start_folder_line(const std::string& folder, int error) {
  // A start folder behind a folder the user may not enter is counted as denied, and named as
  // one not found, as it always was.
  if (error == 0 || error == ENOENT || error == ENOTDIR || error == EACCES || error == EPERM) {
    return missing_folder_line(folder);
  }
  return "⚠ フォルダを開けませんでした: " + folder + "（" + system_error_text(error) + "）";
}

std::string unreadable_line(size_t count) {
  return "⚠ 情報を読めず除外したファイル: " + std::to_string(count) + "件";
}

std::string completion_line(size_t hits) { return "検索完了。ヒット数: " + std::to_string(hits); }

}  // namespace tandrel
