/*
 * Registers the gallery result command. When run, it picks the files to show: the window's
 * selected paths if there are any, otherwise its whole hit list, shared by pointer. An empty list
 * gets an information message, and a list at or above GALLERY_WARNING_THRESHOLD files needs a yes
 * before the viewer opens.
 */
#include "gallery/gallery_command.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/constants.h"
#include "core/dialogs.h"
#include "gallery/gallery_window.h"
#include "results/result_commands.h"
#include "results/search_result_window.h"

namespace tandrel {

void open_gallery_with_confirm(SearchResultWindow& window) {
  // The window's hit list is shared, not copied: the window never changes a list in place.
  std::shared_ptr<const std::vector<std::string>> paths;
  // A non-empty selection wins over the full hit list.
  if (std::vector<std::string> selected = window.selected_paths(); !selected.empty()) {
    paths = std::make_shared<const std::vector<std::string>>(std::move(selected));
  } else {
    paths = window.shared_matched_files();
  }
  // Covers both a null shared list and an empty one.
  if (!paths || paths->empty()) {
    dialogs().information(&window, QStringLiteral("情報"), QStringLiteral("表示するファイルがありません。"));
    return;
  }
  // The question is asked at the threshold itself, not only above it.
  if (paths->size() >= std::size_t(GALLERY_WARNING_THRESHOLD)) {
    const QString question =
        QStringLiteral("対象ファイルが %1 件あります。\nギャラリー作成には時間がかかりますが、実行しますか？")
            .arg(qulonglong(paths->size()));
    if (!dialogs().ask_yes_no(&window, QStringLiteral("確認"), question)) return;
  }
  // The viewer is parented to the result window's parent widget, not to the result window.
  open_thumbnail_viewer(window.parentWidget(), std::move(paths));
}

void install_gallery_command() {
  set_result_command_handler(ResultCommand::Gallery,
                             [](SearchResultWindow& window) { open_gallery_with_confirm(window); });
}

}  // namespace tandrel
