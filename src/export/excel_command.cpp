/*
 * Runs a result window's workbook export. It copies the selected rows, or all rows when none is
 * selected, and asks whether to embed thumbnails and where to save. It then hands the job to a
 * detached thread that runs run_export_task. The outcome comes back through post_ui_task: either a
 * terminal line, an information box and opening the file, or an error box, shown on whichever
 * window still exists.
 */
#include "export/excel_command.h"

#include <QFile>
#include <QPointer>

#include <thread>

#include "core/dialogs.h"
#include "core/task_queue.h"
#include "core/terminal.h"
#include "export/asset_workbook.h"
#include "export/excel_export.h"
#include "platform/desktop_services.h"
#include "results/result_commands.h"
#include "results/search_result_window.h"

namespace tandrel {
namespace {

// Selected indices index tree_data directly. *selected records whether any were chosen, which
// picks the wording of the question.
std::vector<ExportRow> rows_to_export(const SearchResultWindow& window, bool* selected) {
  const ResultRows& rows = window.tree_data();
  std::vector<ExportRow> out;
  const std::vector<std::size_t> chosen = window.selected_rows();
  *selected = !chosen.empty();
  if (*selected) {
    out.reserve(chosen.size());
    for (const std::size_t row : chosen) out.push_back(export_row_of(rows[row]));
  } else {
    out.reserve(rows.size());
    for (const ResultRow& row : rows) out.push_back(export_row_of(row));
  }
  return out;
}

// The success and error boxes belong to the result window, or to the main window once the
// result window has closed.
QWidget* box_owner(const QPointer<SearchResultWindow>& window, const QPointer<QWidget>& master) {
  // A QPointer becomes null once its widget is deleted. A destroyed or hidden result window
  // therefore hands its boxes to its parent.
  if (window && window->isVisible()) return window.data();
  return master.data();
}

void on_success(const std::string& path, QWidget* owner) {
  write_to_terminal(QStringLiteral("Excel保存完了: %1").arg(QFile::decodeName(path.c_str())));
  dialogs().information(owner, QStringLiteral("完了"),
                        QStringLiteral("Excelファイルを出力しました。\n自動的にファイルを開きます。"));
  // If no application opens the file, its folder is shown instead.
  if (!open_with_default_application(path)) reveal_in_file_manager(path);
}

}  // namespace

QString excel_question_text(bool selected, std::size_t count) {
  return QStringLiteral(
             "%1 %2 件をExcelに出力します。\n\nサムネイル画像をセルに埋め込みますか？\n"
             "(画像/動画/PDF/Office全対応)\n\n[はい] : 画像あり（処理に時間がかかります）\n"
             "[いいえ] : テキストのみ（爆速）\n[キャンセル] : 中止")
      .arg(selected ? QStringLiteral("選択された") : QStringLiteral("全"))
      .arg(count);
}

void export_excel(SearchResultWindow& window) {
  bool selected = false;
  ExcelExportJob job;
  job.rows = rows_to_export(window, &selected);
  const std::size_t count = job.rows.size();
  // The row limit is checked before any dialog, so an export that cannot fit never asks its
  // questions.
  if (count > MAX_WORKBOOK_DATA_ROWS) {
    dialogs().error(&window, QStringLiteral("Excelエラー"),
                    QStringLiteral("%1 件はExcelの1シートに入りきりません（上限 %2 件）。\n"
                                   "行を選択して件数を減らしてから出力してください。")
                        .arg(count)
                        .arg(MAX_WORKBOOK_DATA_ROWS));
    return;
  }
  const Dialogs::Answer answer = dialogs().ask_yes_no_cancel(
      &window, QStringLiteral("Excel出力の確認"), excel_question_text(selected, count));
  if (answer == Dialogs::Answer::Cancel) return;
  // No gives a text-only workbook. Only Yes embeds pictures.
  job.with_thumbnails = answer == Dialogs::Answer::Yes;

  const std::optional<QString> path = dialogs().save_file(
      &window, QString(), QStringLiteral("Excel Files (*.xlsx)"), QStringLiteral(".xlsx"));
  if (!path || path->isEmpty()) return;
  // encodeName turns the chosen name into the local file-name bytes that the background code
  // writes to.
  job.save_path = QFile::encodeName(*path).toStdString();

  write_to_terminal(QStringLiteral("Excel作成開始... (サムネイル: %1) バックグラウンドで処理します")
                        .arg(job.with_thumbnails ? QStringLiteral("ON") : QStringLiteral("OFF")));
  // Guarded pointers let the posted tasks notice that either window was destroyed while the export
  // ran.
  QPointer<SearchResultWindow> self(&window);
  QPointer<QWidget> master(window.parentWidget());
  // Detached: an export still running when the application quits is abandoned.
  std::thread([job = std::move(job), self, master] {
    const std::optional<std::string> failure =
        run_export_task(job, [](const QString& line) { write_to_terminal(line); });
    if (failure) {
      const QString message = QString::fromStdString(*failure);
      // Both outcome boxes are raised through post_ui_task rather than from this thread.
      post_ui_task([self, master, message] {
        dialogs().error(box_owner(self, master), QStringLiteral("Excelエラー"),
                        QStringLiteral("出力中にエラーが発生しました:\n%1").arg(message));
      });
      return;
    }
    post_ui_task([self, master, path = job.save_path] { on_success(path, box_owner(self, master)); });
  }).detach();
}

void install_excel_command() {
  set_result_command_handler(ResultCommand::Excel,
                             [](SearchResultWindow& window) { export_excel(window); });
}

}  // namespace tandrel
