#pragma once
// freedesktop *.thumbnailer files: finding the one for a MIME type and turning its Exec line
// into an argument vector. No shell is ever involved: a file name stays one argument.

#include <optional>
#include <string>
#include <vector>

namespace tandrel {

struct ThumbnailerEntry {
  std::string try_exec;
  std::string exec;
  std::vector<std::string> mime_types;
};

// Parses the [Thumbnailer Entry] group; nullopt without an Exec key.
std::optional<ThumbnailerEntry> parse_thumbnailer(const std::string& text);

// Folders holding thumbnailers, highest precedence first: $XDG_DATA_HOME (or
// ~/.local/share) and each of $XDG_DATA_DIRS (or /usr/local/share:/usr/share), + /thumbnailers.
std::vector<std::string> thumbnailer_folders();

// The first usable thumbnailer (its TryExec, if any, is found) that lists one of `mime_types`;
// folders in precedence order, files by name within a folder.
std::optional<ThumbnailerEntry> find_thumbnailer(const std::vector<std::string>& mime_types);

// The Exec line split into arguments by the desktop-entry quoting rules ("..." with \" \\ \$
// \` escapes), then %i %u %o %s %% substituted inside each argument. Empty on a quoting error.
struct ThumbnailerCall {
  std::string input_path;
  std::string input_uri;
  std::string output_path;
  int edge = 0;
};
std::vector<std::string> thumbnailer_arguments(const std::string& exec, const ThumbnailerCall& call);

// "file://" + the absolute path, percent-encoded as GLib does (the cache's key).
std::string file_uri(const std::string& absolute_path);

}  // namespace tandrel
