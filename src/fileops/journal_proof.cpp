#include "fileops/journal_proof.h"

#include <string_view>

#include "core/path_names.h"

namespace tandrel {
namespace {

std::string_view folder_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// A name that a step can give a file: not empty, not "." or "..".
bool usable_name(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

// No "." or ".." part, which could lead a trash place out of its trash: the trash builds its
// paths from real folder names. (A doubled slash, as from a data folder set with a trailing one,
// is harmless.)
bool plain_path(std::string_view path) {
  if (path.empty() || path[0] != '/') return false;
  std::size_t at = 1;
  while (at <= path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    const std::string_view part = path.substr(at, end - at);
    if (part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  return true;
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The folders a trash can be: $XDG_DATA_HOME/Trash, $topdir/.Trash/$uid, $topdir/.Trash-$uid.
bool trash_root_shape(std::string_view root) {
  const std::string_view last = base_name(root);
  if (last == "Trash") return true;
  if (last.size() > 7 && last.substr(0, 7) == ".Trash-" && all_digits(last.substr(7))) return true;
  return all_digits(last) && base_name(folder_of(root)) == ".Trash";
}

QString trash_flaw(const JournalStep& step) {
  if (!step.done) return step.to.empty() ? QString() : QStringLiteral("ゴミ箱の記録に余分なパスがあります");
  const std::string_view place = step.to;
  const std::string_view files = folder_of(place);
  const std::string_view name = base_name(place);
  if (!plain_path(place) || !usable_name(name) || base_name(files) != "files" ||
      !trash_root_shape(folder_of(files))) {
    return QStringLiteral("ゴミ箱の中の場所ではありません");
  }
  if (step.trash_info.empty()) return {};
  const std::string_view info = step.trash_info;
  const std::string expected_info =
      std::string(folder_of(files)) + "/info/" + std::string(name) + ".trashinfo";
  if (info != expected_info) return QStringLiteral("ゴミ箱の情報ファイルがこの項目のものではありません");
  return {};
}

}  // namespace

QString record_flaw(JournalKind kind, const JournalStep& step) {
  const bool agrees = [&] {
    switch (step.action) {
      case StepAction::Copy: return kind == JournalKind::Copy;
      case StepAction::Move: return kind == JournalKind::Move;
      case StepAction::Trash: return kind == JournalKind::Trash;
      case StepAction::Rename:
        return kind == JournalKind::Rename || kind == JournalKind::ReplaceRename ||
               kind == JournalKind::NumberedRename;
    }
    return false;
  }();
  if (!agrees) return QStringLiteral("操作の種類が記録と合いません");
  if (step.from.empty() || !usable_name(base_name(step.from))) {
    return QStringLiteral("元の場所が正しくありません");
  }
  switch (step.action) {
    case StepAction::Copy:
    case StepAction::Move:
      // The file keeps its name in another folder.
      if (step.to.empty() || base_name(step.to) != base_name(step.from) ||
          folder_of(step.to) == folder_of(step.from)) {
        return QStringLiteral("移動先が記録の種類と合いません");
      }
      return {};
    case StepAction::Rename:
      // A new name in the same folder.
      if (step.to.empty() || !usable_name(base_name(step.to)) || step.to == step.from ||
          folder_of(step.to) != folder_of(step.from)) {
        return QStringLiteral("新しい名前が記録の種類と合いません");
      }
      return {};
    case StepAction::Trash: return trash_flaw(step);
  }
  return {};
}

void check_records(JournalBatch& batch) {
  for (JournalStep& step : batch.steps) step.flaw = record_flaw(batch.kind, step);
}

}  // namespace tandrel
