#pragma once
// The engine's progress lines, in the user's language.

#include <cstddef>
#include <string>

namespace tandrel {

inline constexpr const char* FIND_START_LINE = "OSレベルでファイル走査中 (find)...";

// 1234567 -> "1,234,567".
std::string group_digits(size_t value);

std::string list_start_line(size_t count);
std::string progress_line(size_t scanned, size_t hits);
std::string command_error_line(const std::string& error);
// Ends with the platform's hint: the privacy settings on macOS, permissions elsewhere.
std::string denied_line(int count);
std::string missing_folder_line(const std::string& folder);
// The line for a start folder that is no folder (`error` 0), cannot be found, or that the
// system refuses to look at for the reason `error` (an errno).
std::string start_folder_line(const std::string& folder, int error);
std::string unreadable_line(size_t count);
std::string completion_line(size_t hits);

}  // namespace tandrel
