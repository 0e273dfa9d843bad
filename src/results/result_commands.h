#pragma once
// The commands of a result window's toolbars, context menu and shortcuts that features outside
// the window carry out. The window knows each only by name and runs whatever handler a feature
// installed at start-up (install_feature_commands), so it needs no knowledge of file operations,
// the gallery, the folder map or the workbook export. Main thread only.

#include <functional>

namespace tandrel {

class SearchResultWindow;

enum class ResultCommand {
  ContentRefine,     // "🔍 実行"
  Undo,              // "↩ 戻す" and the Undo shortcut anywhere in the window
  CopyPaths,         // "📋 パスコピー" and its menu entry
  Copy,              // "📄 コピー" and its menu entry
  Move,              // "🚚 移動" and its menu entry
  RenameBatch,       // "✏ 置換リネーム"
  RenameSequential,  // "🔢 連番リネーム"
  RenameSingle,      // menu "✏️ 名前を変更 (個別)"
  Trash,             // menu "🗑️ ゴミ箱へ移動 (選択中)"
  OpenLocation,      // menu "📂 ファイルの場所を開く"
  Gallery,           // "📸 ギャラリー"
  Map,               // "🌳 マップ"
  Excel,             // "📊 EXCEL"
  UndoFileOperation, // menu "↩ ファイル操作を元に戻す"
  Duplicates,        // "🧬 重複チェック"
  Count
};

using ResultCommandHandler = std::function<void(SearchResultWindow&)>;

// Installs (or with an empty handler removes) the handler of one command for every window.
void set_result_command_handler(ResultCommand command, ResultCommandHandler handler);
bool has_result_command_handler(ResultCommand command);
// Runs the installed handler on `window`; a command without one does nothing.
void run_result_command(ResultCommand command, SearchResultWindow& window);

}  // namespace tandrel
