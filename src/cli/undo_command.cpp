// `tandrel-cli undo --list` and `tandrel-cli undo [ID]`: the journalled batches of file
// operations, and taking one back with the same rules as the window's undo.

#include "cli/cli_messages.h"
#include "cli/cli_output.h"
#include "cli/commands.h"

#include <QDateTime>

#include <cstdio>
#include <optional>
#include <string>

#include "fileops/journal_undo.h"
#include "fileops/operation_journal.h"

namespace tandrel::cli {

namespace {

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

// Each unreadable record is reported first. Then one line per batch gives its id, local time,
// kind, done-step count and state, all written in a single call.
int list_batches_to_stdout() {
  std::string text;
  std::vector<QString> unreadable;
  const std::vector<JournalBatch> batches = list_batches(&unreadable);
  for (const QString& problem : unreadable) print_error("undo", "読めない記録: " + utf8(problem));
  for (const JournalBatch& batch : batches) {
    const QString when =
        QDateTime::fromSecsSinceEpoch(batch.time).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    text += batch.id + "  " + utf8(when) + "  " + utf8(journal_kind_text(batch.kind)) + "  " +
            std::to_string(batch.done_steps()) + "件  " + utf8(journal_state_text(batch)) + "\n";
  }
  write_or_end(stdout, text.data(), text.size());
  // Exit 2 only when flushing standard output fails; unreadable records alone still give 0.
  return flush_or_end(stdout) ? 0 : 2;
}

// The newest batch with something left to undo.
std::optional<std::string> newest_undoable() {
  // The first batch in list_batches() order with undoable steps wins.
  for (JournalBatch& batch : list_batches()) {
    // Applied before undoable_steps() is counted, the same order the ID path in run_undo_command
    // uses.
    adopt_landed_steps(batch);
    if (batch.undoable_steps() > 0) return batch.id;
  }
  return std::nullopt;
}

int undo_to_stderr(const std::string& id) {
  // Progress lines from undo_batch go to standard error as they come.
  const UndoReport report = undo_batch(id, [](const QString& line) {
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
  });
  if (report.refused) {
    print_error("undo", utf8(*report.refused));
    return 1;
  }
  std::fprintf(stderr, "%s\n", undo_summary(report).toUtf8().constData());
  // Exit 1 when any step failed or nothing was undone, as well as for a refused batch.
  return report.failed == 0 && report.undone > 0 ? 0 : 1;
}

}  // namespace

int run_undo_command(const std::vector<std::string>& args) {
  // At most one argument is accepted: --list or a batch ID.
  if (args.size() > 1) {
    print_error("undo", "余分な引数です: " + args[1]);
    print_usage_line(UNDO_HELP, stderr);
    return 2;
  }
  if (!args.empty() && args.front() == "--list") return list_batches_to_stdout();
  // An empty ID, or one starting with '-', is a usage error (exit 2) and is never looked up.
  if (!args.empty() && (args.front().empty() || args.front()[0] == '-')) {
    print_error("undo", args.front().empty() ? "ID が空です" : unknown_option_message(args.front()));
    print_usage_line(UNDO_HELP, stderr);
    return 2;
  }
  if (!args.empty()) {
    QString problem;
    std::optional<JournalBatch> batch = read_batch(args.front(), &problem);
    // A record that exists but cannot be read gives exit 1; an ID with no record at all gives exit
    // 2.
    if (!batch && !problem.isEmpty()) {
      print_error("undo", "記録を読めません: " + args.front() + " (" + utf8(problem) + ")");
      return 1;
    }
    if (!batch) {
      print_error("undo", "その ID の操作は記録されていません: " + args.front());
      return 2;
    }
    adopt_landed_steps(*batch);
    // A batch with nothing left to undo ends with exit 1 without calling undo_batch.
    if (batch->undoable_steps() == 0) {
      print_error("undo", "この操作は既に元に戻されています (元に戻せる操作がありません): " + args.front());
      return 1;
    }
    return undo_to_stderr(args.front());
  }
  // With no argument, the newest undoable batch is taken back.
  const std::optional<std::string> newest = newest_undoable();
  if (!newest) {
    print_error("undo", "元に戻せる操作がありません");
    return 1;
  }
  return undo_to_stderr(*newest);
}

}  // namespace tandrel::cli
