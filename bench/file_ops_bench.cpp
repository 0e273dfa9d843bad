// File operations at scale.
//
//   file_ops_bench bookkeeping [HITS] [FILES] [FOLDER]
//     A result window of HITS hits (default 1,000,000), FILES of them (default 10,000) real
//     files under FOLDER (default a fresh temporary folder), all FILES selected; times the
//     replace rename, the numbered rename and the trash of those rows, each against the same
//     number of bare file-system calls, so that the window's bookkeeping shows apart.
//
//   file_ops_bench copy DEST SOURCE...
//     Copies each SOURCE into the folder DEST as the copy command does and prints the seconds.
//
// Run through bench/file_ops_bench.sh, which also times `cp -p` on the same files.

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QTemporaryDir>

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/feature_commands.h"
#include "core/dialogs.h"
#include "core/task_queue.h"
#include "fileops/file_transfer.h"
#include "fileops/sequential_rename_dialog.h"
#include "fileops/trash_command.h"
#include "results/result_table_model.h"
#include "results/result_table_view.h"
#include "results/search_result_window.h"

namespace {

using namespace tandrel;

// Answers yes to every question and the scripted texts to prompts; boxes are noted only.
class BenchDialogs final : public Dialogs {
 public:
  std::deque<QString> texts;
  QString last_box;
  void information(QWidget*, const QString&, const QString& text) override { last_box = text; }
  void warning(QWidget*, const QString&, const QString& text) override { last_box = text; }
  void error(QWidget*, const QString&, const QString& text) override { last_box = text; }
  bool ask_yes_no(QWidget*, const QString&, const QString&) override { return true; }
  Answer ask_yes_no_cancel(QWidget*, const QString&, const QString&) override { return Answer::Yes; }
  std::optional<QString> open_file(QWidget*, const QString&, const QString&) override { return {}; }
  std::optional<QString> save_file(QWidget*, const QString&, const QString&, const QString&) override {
    return {};
  }
  std::optional<QString> choose_folder(QWidget*, const QString&) override { return {}; }
  std::optional<QString> prompt_text(QWidget*, const QString&, const QString&, const QString&) override {
    if (texts.empty()) return std::nullopt;
    QString text = texts.front();
    texts.pop_front();
    return text;
  }
};

double ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

void pump_until(const std::function<bool()>& done) {
  while (!done()) {
    process_ui_tasks();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

void select_rows(SearchResultWindow& window, const std::vector<std::size_t>& rows) {
  QItemSelection selection;
  for (const std::size_t row : rows) {
    const int r = static_cast<int>(row);
    selection.select(window.table_model()->index(r, 0),
                     window.table_model()->index(r, RESULT_COLUMN_COUNT - 1));
  }
  window.table_view()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// Bare renames of the same number of files there and back, as the floor of a batch rename.
double bare_renames_ms(const std::vector<std::string>& files) {
  QElapsedTimer timer;
  timer.start();
  for (const std::string& file : files) {
    const std::string other = file + ".x";
    if (::rename(file.c_str(), other.c_str()) != 0) std::perror("rename");
  }
  const double there = ms(timer);
  for (const std::string& file : files) ::rename((file + ".x").c_str(), file.c_str());
  return there;
}

int bookkeeping(std::size_t hits, std::size_t files, const char* folder_arg) {
  QTemporaryDir temporary;
  const std::string folder = folder_arg ? folder_arg : temporary.path().toStdString();
  BenchDialogs dialogs;
  set_dialogs(&dialogs);

  const std::size_t every = hits / files;
  std::vector<std::string> matched, infos, real;
  matched.reserve(hits);
  infos.reserve(hits);
  char path[256];
  for (std::size_t i = 0; i < hits; ++i) {
    const bool is_real = i % every == 0 && real.size() < files;
    if (is_real) {
      std::snprintf(path, sizeof path, "%s/IMG_%07zu.JPG", folder.c_str(), i);
      const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) ::close(fd);
      real.emplace_back(path);
    } else {
      std::snprintf(path, sizeof path, "/home/user/Pictures/Archive/%04zu/Event-%04zu/IMG_%07zu.JPG",
                    2000 + i % 24, (i * 7919) % 10000, i);
    }
    matched.emplace_back(path);
    infos.emplace_back(std::string("2023/01/01 10:00:00,2024/01/01 10:00:00,1.25,") + path);
  }
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < hits && rows.size() < files; i += every) rows.push_back(i);

  auto* window = new SearchResultWindow(nullptr, std::move(matched), std::move(infos),
                                        QStringLiteral("Unknown(FastMode)"), 1.0);
  pump_until([window] { return window->windowTitle().contains(" hits)") && !window->fill_pending(); });
  std::printf("window: %zu hits, %zu real files selected\n", hits, real.size());

  const double bare = bare_renames_ms(real);
  std::printf("bare renames of %zu files:           %8.1f ms\n", real.size(), bare);

  select_rows(*window, rows);
  dialogs.texts = {QStringLiteral("IMG_"), QStringLiteral("PIC_")};
  QElapsedTimer timer;
  timer.start();
  window->run_command(ResultCommand::RenameBatch);
  const double replace = ms(timer);
  std::printf("replace rename:                     %8.1f ms  (%s)\n", replace,
              dialogs.last_box.simplified().toUtf8().constData());
  // The refill that follows the box runs on in steps; every row must be back to be selected.
  pump_until([window] { return !window->fill_pending(); });

  select_rows(*window, rows);
  set_sequential_rename_asker([](QWidget*, std::size_t) {
    return std::optional<SequentialRenameSettings>({QStringLiteral("n_"), 1, 7});
  });
  timer.restart();
  window->run_command(ResultCommand::RenameSequential);
  const double numbered = ms(timer);
  std::printf("numbered rename:                    %8.1f ms  (%s)\n", numbered,
              dialogs.last_box.simplified().toUtf8().constData());
  pump_until([window] { return !window->fill_pending(); });

  // A trash that renames into a folder of its own, so that the figure is the window's part.
  const std::string bin = folder + "/bin";
  ::mkdir(bin.c_str(), 0755);
  set_trash_function([&bin](const std::string& file, QString*, TrashedItem* where) {
    const std::string target = bin + file.substr(file.rfind('/'));
    if (::rename(file.c_str(), target.c_str()) != 0) return false;
    if (where) where->file = target;
    return true;
  });
  select_rows(*window, rows);
  timer.restart();
  window->run_command(ResultCommand::Trash);
  const double trashed = ms(timer);
  std::printf("trash:                              %8.1f ms  (%s)\n", trashed,
              dialogs.last_box.simplified().toUtf8().constData());
  std::printf("window bookkeeping beyond the renames: replace %.1f ms, numbered %.1f ms, trash %.1f ms\n",
              replace - bare, numbered - bare, trashed - bare);
  std::printf("hits left: %zu\n", window->matched_files().size());
  window->on_close();
  set_dialogs(nullptr);
  return 0;
}

int copy(const std::string& destination, const std::vector<std::string>& sources) {
  // FILE_OPS_BENCH_NAMED=1: the way of a file system without unnamed files, for comparison.
  if (std::getenv("FILE_OPS_BENCH_NAMED"))
    set_fs_fault_hook([](FsStep step, const std::string&) { return step == FsStep::UnnamedFile ? EOPNOTSUPP : 0; });
  QElapsedTimer timer;
  timer.start();
  int failures = 0;
  for (const std::string& source : sources) {
    const std::string target = destination + source.substr(source.rfind('/'));
    if (copy_file_no_replace(source, target).outcome != TransferResult::Outcome::Done) ++failures;
  }
  std::printf("%.3f\n", ms(timer) / 1000.0);
  if (failures > 0) std::fprintf(stderr, "%d copies failed\n", failures);
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "bookkeeping";
  if (mode == "copy" && argc >= 3) {
    std::vector<std::string> sources(argv + 3, argv + argc);
    return copy(argv[2], sources);
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  install_feature_commands();
  const std::size_t hits = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000;
  const std::size_t files = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 10000;
  return bookkeeping(hits, files, argc > 4 ? argv[4] : nullptr);
}
