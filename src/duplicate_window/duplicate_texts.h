#pragma once
// The texts of the window "重複ファイル": headings, status line, questions and summaries.
// Widget-free; main thread.

#include <cstdint>
#include <vector>

#include <QString>

#include "duplicates/file_group.h"

namespace tandrel {

QString byte_size_text(std::uint64_t bytes);  // "1.5 MB"
// "グループ 3 — 1.5 MB × 4 件 (無駄 4.5 MB) — 内容が同一 (SHA-256 で確認)"
QString group_heading(std::size_t index, const FileGroup& group);
// "グループ 3 — 4 件 — 似た画像 (標準)"
QString similar_group_heading(std::size_t index, const FileGroup& group);
// "1024×768"; "不明" when the header gave no size.
QString pixel_size_text(std::uint32_t width, std::uint32_t height);
QString status_line(bool checking, std::size_t groups, std::size_t files, std::size_t ticked,
                    std::uint64_t ticked_bytes);
QString finish_line(bool stopped, std::size_t groups, std::size_t files, std::size_t skipped);
QString action_question(const QString& action, std::size_t files, std::uint64_t bytes);
QString action_summary(std::size_t done, std::size_t failures, std::size_t changed_groups);
// One terminal line per group skipped because a file is no longer as it was checked.
void report_changed_groups(const std::vector<FileGroup>& groups,
                           const std::vector<std::size_t>& changed);

}  // namespace tandrel
