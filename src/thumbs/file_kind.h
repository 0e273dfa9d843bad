#pragma once
// Which decoding path a file takes, by its lower-cased extension.

#include <string>
#include <string_view>

namespace tandrel {

// The base name from its last dot on, lower-cased (ASCII). Dots at the very start of the base
// name do not count: "README" and ".profile" have none, "a.tar.GZ" has ".gz".
std::string file_extension(std::string_view path);

// The base name: the bytes after the last '/'.
std::string_view base_name(std::string_view path);

enum class ThumbKind { Raster, Pdf, Video, Office, Other };

ThumbKind thumb_kind(std::string_view extension);

}  // namespace tandrel
