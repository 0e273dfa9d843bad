#pragma once
// The words and colours the preview pane shows.

#include <cstdint>
#include <string>

#include <QString>

namespace tandrel {

inline const QString PREVIEW_LOADING_TEXT = QStringLiteral("＜プレビュー作成中...＞");
inline const QString PREVIEW_UNSUPPORTED_REASON = QStringLiteral("対応形式ではありません");
inline const QString PREVIEW_SIZE_REASON = QStringLiteral(
    "ファイルサイズ制限 (> 5MB)\n\n※重いファイルのプレビューによる\nフリーズを防止するため表示をスキップしました");
inline const QString PREVIEW_FAILED_HEADING = QStringLiteral("【プレビュー非表示】\n\n");

// The failure reason for a file the engine gave no image for: the size wording only for files
// above 5.0 MB whose extension is none of .jpg .jpeg .png .gif; a size that cannot be read keeps
// the first wording.
QString preview_failure_reason(const std::string& file_path);

}  // namespace tandrel
