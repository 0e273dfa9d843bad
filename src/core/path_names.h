#pragma once
// Name parts of byte-string paths, shared by the engine, the content matcher and the thumbnails.

#include <string>
#include <string_view>

namespace tandrel {

// The base name: the bytes after the last '/'.
std::string_view base_name(std::string_view path);

// The base name from its last dot on, lower-cased (ASCII). Dots at the very start of the base
// name do not count: "README" and ".profile" have none, "a.tar.GZ" has ".gz".
std::string file_extension(std::string_view path);

}  // namespace tandrel
