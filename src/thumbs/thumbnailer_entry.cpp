/*
 * Reads freedesktop thumbnailer files and turns the chosen one into a process argument vector.
 * find_thumbnailer walks the folders from thumbnailer_folders in order, parses each *.thumbnailer
 * file with parse_thumbnailer, and returns the first entry whose TryExec is found and whose
 * MimeType list shares a type with the caller's list. thumbnailer_arguments then splits that
 * entry's Exec line with split_exec and substitutes the call's paths, URI and edge; file_uri
 * builds the URI passed as %u. Nothing is cached between calls, so each search reads the folders
 * again.
 */
#include "thumbs/thumbnailer_entry.h"

#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace tandrel {
namespace {

// Strips only spaces, tabs and carriage returns at both ends, so lines from files with CRLF
// endings compare cleanly; an all-blank string gives an empty one.
std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// Blank items, including the empty one after a trailing ';', are dropped, so "image/png;
// ;image/jpeg;" gives two items.
std::vector<std::string> split_list(const std::string& value) {
  std::vector<std::string> items;
  std::string item;
  std::istringstream in(value);
  while (std::getline(in, item, ';'))
    if (!trim(item).empty()) items.push_back(trim(item));
  return items;
}

// An unset or empty variable falls back to the default list; empty parts from "::" or a leading or
// trailing colon are skipped.
std::vector<std::string> split_paths(const char* value, const char* fallback) {
  const std::string text = value && *value ? value : fallback;
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, ':'))
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// Desktop-entry Exec quoting: arguments are separated by blanks; inside "...", a backslash
// escapes ", `, $ and \.
std::optional<std::vector<std::string>> split_exec(const std::string& exec) {
  std::vector<std::string> args;
  std::string current;
  // in_arg records that an argument has begun even while it is still empty, so a bare "" yields
  // one empty argument.
  bool in_arg = false, quoted = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < exec.size() &&
                 std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
        // Only the four listed characters are escaped; a backslash before anything else is kept,
        // and the next character is added on the following round.
        current += exec[++i];
      } else {
        current += c;
      }
    } else if (c == ' ' || c == '\t') {
      // After the first blank in_arg is false, so a run of blanks produces no empty arguments.
      if (in_arg) args.push_back(std::move(current));
      current.clear();
      in_arg = false;
    } else if (c == '"') {
      // A quote does not end the current argument, so ab"c d" gives the single argument "abc d".
      quoted = in_arg = true;
    } else {
      current += c;
      in_arg = true;
    }
  }
  // An unclosed quote makes the whole line unusable; thumbnailer_arguments turns this into an
  // empty vector.
  if (quoted) return std::nullopt;
  if (in_arg) args.push_back(std::move(current));
  return args;
}

bool executable_found(const std::string& program) {
  // An entry without TryExec has nothing to check and counts as usable.
  if (program.empty()) return true;
  return !QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty();
}

}  // namespace

std::optional<ThumbnailerEntry> parse_thumbnailer(const std::string& text) {
  ThumbnailerEntry entry;
  bool in_group = false;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Any other group header switches reading off until the next [Thumbnailer Entry] header, so
      // keys of other groups are ignored.
      in_group = line == "[Thumbnailer Entry]";
      continue;
    }
    if (!in_group) continue;
    // Lines without '=' are skipped; a repeated key keeps its last value.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trim(line.substr(0, eq));
    const std::string value = trim(line.substr(eq + 1));
    if (key == "Exec") entry.exec = value;
    else if (key == "TryExec") entry.try_exec = value;
    else if (key == "MimeType") entry.mime_types = split_list(value);
  }
  // Exec is the only required key; an entry without MimeType still parses but can never match in
  // find_thumbnailer.
  if (entry.exec.empty()) return std::nullopt;
  return entry;
}

std::vector<std::string> thumbnailer_folders() {
  std::vector<std::string> roots;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  // An empty XDG_DATA_HOME counts as unset; with neither it nor HOME set, the user folder is left
  // out.
  if (data_home && *data_home) {
    roots.emplace_back(data_home);
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    roots.push_back(std::string(home) + "/.local/share");
  }
  for (auto& dir : split_paths(std::getenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share"))
    roots.push_back(std::move(dir));
  for (auto& root : roots) root += "/thumbnailers";
  return roots;
}

std::optional<ThumbnailerEntry> find_thumbnailer(const std::vector<std::string>& mime_types) {
  for (const auto& folder : thumbnailer_folders()) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    // A missing or unreadable folder sets ec, which ends this loop, so the search moves on to the
    // next folder instead of failing.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".thumbnailer") files.push_back(it->path());
    // Sorted so that the choice within one folder does not depend on the order the directory lists
    // its files in.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      auto entry = parse_thumbnailer(text.str());
      // An unreadable file gives empty text, which has no Exec and is skipped.
      if (!entry || !executable_found(entry->try_exec)) continue;
      // Folder order and file order decide first; within one file, a match on any of the requested
      // types is enough.
      for (const auto& wanted : mime_types)
        if (std::find(entry->mime_types.begin(), entry->mime_types.end(), wanted) !=
            entry->mime_types.end())
          return entry;
    }
  }
  return std::nullopt;
}

std::vector<std::string> thumbnailer_arguments(const std::string& exec, const ThumbnailerCall& call) {
  auto split = split_exec(exec);
  // An empty result tells the caller that the Exec line was badly quoted or blank.
  if (!split || split->empty()) return {};
  std::vector<std::string> args;
  for (const auto& token : *split) {
    std::string arg;
    for (size_t i = 0; i < token.size(); ++i) {
      // A '%' at the very end of an argument is kept as a literal character.
      if (token[i] != '%' || i + 1 == token.size()) {
        arg += token[i];
        continue;
      }
      switch (token[++i]) {
        case 'i': arg += call.input_path; break;
        case 'u': arg += call.input_uri; break;
        case 'o': arg += call.output_path; break;
        // For example, with edge 256 the argument "--size=%s" becomes "--size=256".
        case 's': arg += std::to_string(call.edge); break;
        case '%': arg += '%'; break;
        default: break;  // unknown field codes are dropped, as desktop entries require
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::string file_uri(const std::string& absolute_path) {
  // Letters, digits and these characters stay as they are; every other byte, including each byte
  // of a multi-byte UTF-8 character, becomes %XX. A space (0x20) gives hex[2] and hex[0], which is
  // "%20".
  static constexpr std::string_view allowed = "!$&'()*+,-./:=@_~";
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : absolute_path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       allowed.find(char(c)) != std::string_view::npos;
    if (plain) {
      uri += char(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

}  // namespace tandrel
