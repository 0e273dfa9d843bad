/*
 * Runs SAVE TXT and LOAD TXT for the main window. Saving takes the active search result window's
 * target files, matched files and info records and passes them to save_list_file under a name the
 * user picks. Loading reads the chosen file with read_list_file and opens it in a new result
 * window, which is registered and made active. Every refusal or failure ends in a box from
 * dialogs(). The window limit is checked both before and after the file dialog, because the
 * registry can change while the dialog is open.
 */
#include "results/list_file_commands.h"

#include <QFile>
#include <QPointer>
#include <QString>

#include <exception>
#include <optional>

#include "core/constants.h"
#include "core/dialogs.h"
#include "results/list_file.h"
#include "results/result_window_factory.h"
#include "results/search_result_window.h"
#include "search/window_registry.h"

namespace tandrel {
namespace {

const QString LIST_FILE_FILTER = QStringLiteral("Text/CSV Files (*.txt *.csv)");

// The limit box, when the registry is full.
bool refuse_at_window_limit(QWidget* main_window) {
  if (result_windows().size() < static_cast<std::size_t>(MAX_RESULT_WINDOWS)) return false;
  dialogs().warning(main_window, QStringLiteral("ウィンドウ数制限"),
                    QStringLiteral("上限（%1）に達しています。").arg(MAX_RESULT_WINDOWS));
  return true;
}

// Dialogs give a QString, but read_list_file and save_list_file take the name as bytes in the
// file-name encoding.
std::string file_name_bytes(const QString& chosen) { return QFile::encodeName(chosen).toStdString(); }

}  // namespace

void save_active_window_results(QWidget* main_window) {
  auto* target = dynamic_cast<SearchResultWindow*>(current_active_window());
  // An active window that is not a search result window, is closed, or has no matched files all
  // get this same box.
  if (target == nullptr || target->closed() || target->matched_files().empty()) {
    dialogs().warning(main_window, QStringLiteral("保存不可"),
                      QStringLiteral("対象のウィンドウが選択されていません。"));
    return;
  }
  // The QPointer turns null if the window is destroyed during the modal save dialog, so it is
  // checked once the dialog returns.
  const QPointer<SearchResultWindow> window(target);
  const std::optional<QString> chosen = dialogs().save_file(
      target, QStringLiteral("リストファイルを保存"), LIST_FILE_FILTER, QStringLiteral(".txt"));
  // The window may have closed while the dialog was open; its list went with it.
  if (!chosen || chosen->isEmpty() || !window || window->closed()) return;

  const SaveOutcome outcome =
      save_list_file(file_name_bytes(*chosen), window->get_target_files(), window->matched_files(),
                     window->info_files());
  if (outcome.error) {
    dialogs().error(window, QStringLiteral("保存エラー"),
                    QStringLiteral("ファイルの保存中にエラーが発生しました:\n%1")
                        .arg(QString::fromStdString(*outcome.error)));
    return;
  }
  dialogs().information(window, QStringLiteral("保存完了"),
                        QStringLiteral("%1件のデータを保存しました。")
                            .arg(QString::number(static_cast<qulonglong>(outcome.records))));
}

void load_txt(QWidget* main_window) {
  if (refuse_at_window_limit(main_window)) return;
  const std::optional<QString> chosen =
      dialogs().open_file(main_window, QStringLiteral("リストファイルを開く"), LIST_FILE_FILTER);
  if (!chosen || chosen->isEmpty()) return;
  // A search may have opened a window while the dialog was up.
  if (refuse_at_window_limit(main_window)) return;

  LoadedList list = read_list_file(file_name_bytes(*chosen));
  if (list.error) {
    dialogs().error(main_window, QStringLiteral("読み込みエラー"), QString::fromStdString(*list.error));
    return;
  }
  // A file with no path records, such as one of blank lines only, opens no window and shows no
  // box.
  if (list.empty()) return;
  try {
    // The count is taken here, before the list is emptied two lines below.
    const QString count = QString::number(static_cast<qulonglong>(list.size()));
    LoadedList::Strings strings = list.strings();
    list = LoadedList();  // the window keeps its own copies
    RefineTarget* window = open_search_result_window(main_window, std::move(strings.paths),
                                                     std::move(strings.infos), count, std::nullopt);
    result_windows().push_back(window);
    set_active_window(window);
  } catch (const std::exception& error) {
    dialogs().error(main_window, QStringLiteral("読み込みエラー"), QString::fromUtf8(error.what()));
  }
}

}  // namespace tandrel
