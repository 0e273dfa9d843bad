#include "gallery/gallery_command.h"

#include "core/constants.h"
#include "core/dialogs.h"
#include "gallery/gallery_window.h"
#include "results/result_commands.h"
#include "results/search_result_window.h"

namespace tandrel {

void open_gallery_with_confirm(SearchResultWindow& window) {
  std::vector<std::string> paths = window.selected_paths();
  if (paths.empty()) paths = window.matched_files();
  if (paths.empty()) {
    dialogs().information(&window, QStringLiteral("情報"), QStringLiteral("表示するファイルがありません。"));
    return;
  }
  if (paths.size() >= std::size_t(GALLERY_WARNING_THRESHOLD)) {
    const QString question =
        QStringLiteral("対象ファイルが %1 件あります。\nギャラリー作成には時間がかかりますが、実行しますか？")
            .arg(qulonglong(paths.size()));
    if (!dialogs().ask_yes_no(&window, QStringLiteral("確認"), question)) return;
  }
  open_thumbnail_viewer(window.parentWidget(), paths);
}

void install_gallery_command() {
  set_result_command_handler(ResultCommand::Gallery,
                             [](SearchResultWindow& window) { open_gallery_with_confirm(window); });
}

}  // namespace tandrel
