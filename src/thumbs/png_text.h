#pragma once
// Reading a text field (tEXt, or uncompressed iTXt) of a PNG file before its image data. Qt's
// own reader cannot return keys that contain "::", such as the thumbnail cache's
// "Thumb::MTime".

#include <optional>
#include <string>
#include <string_view>

namespace tandrel {

std::optional<std::string> png_text(std::string_view png_bytes, std::string_view key);

}  // namespace tandrel
