/*
 * Saves a folder map as a PNG. On the main thread it checks image support and an empty map, then
 * lets map_export_plan turn the measured size into a scale, asking the user above the thresholds,
 * and then asks for a file name. A detached worker draws and writes the image through
 * generate_and_save, posts the outcome to the main thread as a message box and, on success, opens
 * the file. running_exports counts a worker from just before its thread starts until the end of
 * its body, or is undone at once if no thread could be created.
 */
#include "foldermap/folder_map_export.h"

#include <atomic>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include "core/capabilities.h"
#include "core/dialogs.h"
#include "core/task_queue.h"
#include "foldermap/folder_map_layout.h"
#include "foldermap/folder_map_opener.h"
#include "foldermap/map_export_plan.h"
#include "foldermap/map_image_renderer.h"

namespace tandrel {
namespace {

// Incremented on the main thread and decremented on the worker, hence atomic; running_map_exports
// reads it.
std::atomic<int> running_exports{0};

const QString ERROR_TITLE = QStringLiteral("エラー");

QString memory_message() {
  return QStringLiteral("マップが巨大すぎてメモリを確保できませんでした。\n"
                        "ファイル数を絞って再度お試しください。");
}

QString failure_message(const QString& reason) {
  return QStringLiteral("画像の生成中にエラーが発生しました:\n%1").arg(reason);
}

// The worker's body: draw, write, report on the main thread, open the image.
void run_export(const std::shared_ptr<const FolderMapLayout>& layout, double scale,
                const std::string& path, const QString& shown_path, const QPointer<QWidget>& owner) {
  // This runs on the worker, so every message box goes through post_ui_task; if the owner is gone
  // by then, data() yields nullptr.
  const MapImageResult result = generate_and_save(*layout, scale, path);
  switch (result.status) {
    case MapImageResult::Status::Saved:
      post_ui_task([owner, shown_path] {
        dialogs().information(owner.data(), QStringLiteral("完了"),
                              QStringLiteral("画像を保存しました。\n%1").arg(shown_path));
      });
      // The result of opening is not checked.
      open_from_folder_map(path);
      break;
    case MapImageResult::Status::OutOfMemory:
      post_ui_task([owner] { dialogs().error(owner.data(), ERROR_TITLE, memory_message()); });
      break;
    case MapImageResult::Status::Failed:
      // The reason is captured by value because result ends with this call.
      post_ui_task([owner, reason = result.reason] {
        dialogs().error(owner.data(), ERROR_TITLE, failure_message(reason));
      });
      break;
  }
}

}  // namespace

int running_map_exports() { return running_exports.load(); }

void save_map_as_image(QWidget* owner, std::shared_ptr<const FolderMapLayout> layout) {
  if (!capabilities().image_support) {
    dialogs().error(owner, ERROR_TITLE,
                    QStringLiteral("画像ライブラリが使えないため、マップを画像として保存できません。"));
    return;
  }
  const MapSize size = layout->calc_size();
  // A layout without rows measures zero folders, and nothing is asked or written.
  if (size.folders == 0) {
    dialogs().information(owner, QStringLiteral("情報"), QStringLiteral("保存するマップがありません。"));
    return;
  }
  const MapScaleQuestion question = map_scale_question(size);
  // Without a question the answer stays Yes and gives scale 1; Cancel on either prompt gives no
  // scale and ends the export.
  Dialogs::Answer answer = Dialogs::Answer::Yes;
  if (question.kind == MapScaleQuestion::Kind::Danger) {
    answer = dialogs().ask_yes_no_cancel_error(owner, question.title, question.text);
  } else if (question.kind == MapScaleQuestion::Kind::Confirm) {
    answer = dialogs().ask_yes_no_cancel(owner, question.title, question.text);
  }
  const std::optional<double> scale = map_scale_for_answer(question, answer);
  if (!scale) return;

  std::optional<QString> chosen =
      dialogs().save_file(owner, QStringLiteral("フォルダマップを画像として保存"),
                          QStringLiteral("PNG Image (*.png)"), QStringLiteral(".png"));
  // A cancelled dialog or an empty name stops here without a message.
  if (!chosen || chosen->isEmpty()) return;
  // Also when a dialog hands back a name without an extension despite the default suffix.
  if (QFileInfo(*chosen).suffix().isEmpty()) *chosen += QStringLiteral(".png");
  const QString shown_path = *chosen;
  // shown_path stays as text for the notice; path, its file-system encoding, is what the worker
  // writes and opens.
  const std::string path = QFile::encodeName(shown_path).toStdString();

  // The worker holds only this guard, so a main window destroyed meanwhile leaves it null instead
  // of dangling.
  const QPointer<QWidget> guard(owner);
  // Counted before the thread exists so that a poll of running_map_exports never reads zero while
  // a worker is about to run.
  ++running_exports;
  try {
    // The worker takes the layout reference, so the map window may close during the export.
    std::thread([layout = std::move(layout), scale = *scale, path, shown_path, guard] {
      try {
        run_export(layout, scale, path, shown_path, guard);
      } catch (const std::exception& e) {
        post_ui_task([guard, reason = QString::fromLocal8Bit(e.what())] {
          dialogs().error(guard.data(), ERROR_TITLE, failure_message(reason));
        });
      }
      --running_exports;
    }).detach();
  } catch (const std::system_error& e) {
    --running_exports;
    dialogs().error(owner, ERROR_TITLE, failure_message(QString::fromLocal8Bit(e.what())));
  }
}

}  // namespace tandrel
