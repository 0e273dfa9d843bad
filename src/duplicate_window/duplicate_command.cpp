/*
 * Picks the files for a duplicate check from a result window: its selected rows when there are
 * any, otherwise all of its matched files. It asks the user to confirm and then opens the
 * duplicate window. install_duplicate_command registers this as the handler for the Duplicates
 * result command.
 */
#include "duplicate_window/duplicate_command.h"

#include <memory>
#include <string>
#include <vector>

#include "core/dialogs.h"
#include "duplicate_window/duplicate_window.h"
#include "results/result_commands.h"
#include "results/search_result_window.h"

namespace tandrel {

void check_duplicates_with_confirm(SearchResultWindow& window) {
  std::shared_ptr<const std::vector<std::string>> paths;
  QString which;
  // A selection, even of a single row, takes precedence over all hits. The selected vector is
  // moved into a shared list, so the duplicate window and its worker threads can hold it without
  // copying.
  if (std::vector<std::string> selected = window.selected_paths(); !selected.empty()) {
    paths = std::make_shared<const std::vector<std::string>>(std::move(selected));
    which = QStringLiteral("選択された %1 件").arg(qulonglong(paths->size()));
  } else {
    paths = window.shared_matched_files();
    which = QStringLiteral("すべてのヒット %1 件").arg(qulonglong(paths ? paths->size() : 0));
  }
  // shared_matched_files may return null; a null list and an empty list both end in the notice,
  // and no window opens.
  if (!paths || paths->empty()) {
    dialogs().information(&window, QStringLiteral("情報"), QStringLiteral("チェックするファイルがありません。"));
    return;
  }
  if (!dialogs().ask_yes_no(&window, QStringLiteral("確認"),
                            QStringLiteral("%1の中から、内容が同じファイルを探しますか？").arg(which)))
    return;
  // The list is moved into the new window, which opens under the result window's parent widget
  // rather than under the result window itself.
  open_duplicate_window(window.parentWidget(), std::move(paths));
}

void install_duplicate_command() {
  set_result_command_handler(ResultCommand::Duplicates,
                             [](SearchResultWindow& window) { check_duplicates_with_confirm(window); });
}

}  // namespace tandrel
