#pragma once
// The info record: "ctime,mtime,size MB,path", one line per hit. The path is last and unquoted,
// so readers split at the first three commas only.

#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace tandrel {

// Local time as "%Y/%m/%d %H:%M:%S"; no value when the time cannot be represented.
std::optional<std::string> format_local_time(time_t seconds);

// Bytes as MB (bytes / 1,048,576) with exactly two decimals.
std::string format_size_mb(long long bytes);

// The record for a file whose status was read; falls back to the N/A form when a time cannot
// be formatted.
std::string make_info_record(std::string_view path, const struct stat& status);

// "N/A,N/A,0.00,{path}".
std::string make_fallback_info_record(std::string_view path);

struct InfoFields {
  std::string ctime;
  std::string mtime;
  std::string size;
  std::string path;
};

// Splits at the first three commas; no value when there are fewer than three.
std::optional<InfoFields> split_info_record(std::string_view record);

}  // namespace tandrel
