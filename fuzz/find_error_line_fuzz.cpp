// Fuzz target for the reader of find's error lines (src/search/find_process.cpp), which counts
// the folders find was denied from lines naming paths of any bytes. The input is both a line as
// it stands and a path below the start point: find's own quoting of that path must always read
// back as a denial of the walk, and never when the line reports another reason or another place.

#include "search/find_process.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// GNU find's quoting of a name in its messages under LC_ALL=C.
std::string quoted_as_find_does(std::string_view name) {
  std::string out = "'";
  for (const char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      case '\\': out += "\\\\"; continue;
      case '\'': out += "\\'"; continue;
      default: break;
    }
    if (byte < 0x20 || byte >= 0x7F) {
      out += '\\';
      out += char('0' + (byte >> 6));
      out += char('0' + ((byte >> 3) & 7));
      out += char('0' + (byte & 7));
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Any line at all is read without harm.
  tandrel::find_reports_denied(bytes, "find", "/start");
  tandrel::find_reports_denied(bytes, "/usr/bin/find", "/");

  const std::string name(bytes.substr(0, bytes.find('\0')));
  const std::string inside = quoted_as_find_does("/start/" + name);
  if (!tandrel::find_reports_denied("find: " + inside + ": Permission denied", "find", "/start")) std::abort();
  if (!tandrel::find_reports_denied("find: " + inside + ": Operation not permitted", "find", "/start/")) {
    std::abort();
  }
  if (tandrel::find_reports_denied("find: " + inside + ": No such file or directory", "find", "/start")) {
    std::abort();
  }
  if (tandrel::find_reports_denied("find: " + quoted_as_find_does("/other/" + name) + ": Permission denied",
                                   "find", "/start")) {
    std::abort();
  }
  // A missing start point named after anything, the words of a denial included.
  const std::string missing = "/start/" + name;
  if (tandrel::find_reports_denied("find: " + quoted_as_find_does(missing) + ": No such file or directory",
                                   "find", missing)) {
    std::abort();
  }
  return 0;
}
