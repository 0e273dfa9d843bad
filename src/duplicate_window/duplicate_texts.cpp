/*
 * Builds the Japanese texts of the duplicate window from counts and groups. Each number goes
 * through qulonglong to pick QString::arg's integer overload, and byte_size_text supplies every
 * byte amount in headings, the status line and questions. report_changed_groups writes to the
 * terminal instead of returning text.
 */
#include "duplicate_window/duplicate_texts.h"

#include "core/terminal.h"
#include "fileops/path_text.h"

namespace tandrel {

QString byte_size_text(std::uint64_t bytes) {
  const char* units[] = {"B", "KB", "MB", "GB", "TB"};
  double value = double(bytes);
  int unit = 0;
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  return unit == 0 ? QStringLiteral("%1 B").arg(qulonglong(bytes))
                   : QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

QString group_heading(std::size_t index, const FileGroup& group) {
  // The first member's size is shown as the group's size; an empty group shows 0 B.
  const std::uint64_t size = group.members.empty() ? 0 : group.members.front().identity.size;
  return QStringLiteral("グループ %1 — %2 × %3 件 (無駄 %4) — %5")
      .arg(qulonglong(index + 1))
      .arg(byte_size_text(size))
      .arg(qulonglong(group.members.size()))
      .arg(byte_size_text(group.wasted_bytes()))
      .arg(QString::fromStdString(group.reason));
}

QString similar_group_heading(std::size_t index, const FileGroup& group) {
  return QStringLiteral("グループ %1 — %2 件 — %3")
      .arg(qulonglong(index + 1))
      .arg(qulonglong(group.members.size()))
      .arg(QString::fromStdString(group.reason));
}

QString pixel_size_text(std::uint32_t width, std::uint32_t height) {
  // Either dimension being zero means the size is unknown, so "0×768" is never shown.
  if (width == 0 || height == 0) return QStringLiteral("不明");
  return QStringLiteral("%1×%2").arg(width).arg(height);
}

QString status_line(bool checking, std::size_t groups, std::size_t files, std::size_t ticked,
                    std::uint64_t ticked_bytes) {
  // While a check runs, the counts are left out, since the groups are not known yet.
  if (checking) return QStringLiteral("重複をチェックしています… (経過はターミナルに表示します)");
  return QStringLiteral("グループ: %1  ファイル: %2  チェック済み: %3 件 (%4)")
      .arg(qulonglong(groups))
      .arg(qulonglong(files))
      .arg(qulonglong(ticked))
      .arg(byte_size_text(ticked_bytes));
}

QString finish_line(bool stopped, std::size_t groups, std::size_t files, std::size_t skipped) {
  return QStringLiteral("--- 重複チェック%1 (グループ:%2, ファイル:%3, 除外:%4) ---")
      .arg(stopped ? QStringLiteral("中止") : QStringLiteral("終了"))
      .arg(qulonglong(groups))
      .arg(qulonglong(files))
      .arg(qulonglong(skipped));
}

QString action_question(const QString& action, std::size_t files, std::uint64_t bytes) {
  return QStringLiteral("チェックした %1 件 (%2) を%3しますか？\n"
                        "実行の直前に各グループのファイルをもう一度確かめ、変わっていたグループは対象外にします。")
      .arg(qulonglong(files))
      .arg(byte_size_text(bytes))
      .arg(action);
}

QString action_summary(std::size_t done, std::size_t failures, std::size_t changed_groups) {
  QString text = QStringLiteral("処理が完了しました。\n成功: %1件, 失敗: %2件")
                     .arg(qulonglong(done))
                     .arg(qulonglong(failures));
  // The line about skipped groups is added only when at least one group changed.
  if (changed_groups > 0)
    text += QStringLiteral("\n変更があったためスキップしたグループ: %1").arg(qulonglong(changed_groups));
  return text;
}

void report_changed_groups(const std::vector<FileGroup>& groups,
                           const std::vector<std::size_t>& changed) {
  // `changed` holds indices into `groups`, and the number shown is index + 1 to match the 1-based
  // numbers of the group headings. An empty group gives an empty path text.
  for (std::size_t index : changed) {
    const QString first = groups[index].members.empty()
                              ? QString()
                              : path_text(groups[index].members.front().path);
    write_to_terminal(QStringLiteral("スキップ: グループ %1 (%2 ほか) はチェックの後にファイルが変わったため対象外にしました")
                          .arg(qulonglong(index + 1))
                          .arg(first));
  }
}

}  // namespace tandrel
