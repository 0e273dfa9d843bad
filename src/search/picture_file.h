#pragma once
// The words a picture file on disk carries, for readers that hold a path (the preview pane).
// The file is opened through the special-file rule, recognised by its first bytes, and only its
// first MAX_PICTURE_FILE_READ_BYTES are read; the picture reader's own budgets apply on top.
// Never throws: a file that cannot be read has no words. Any thread.

#include <cstddef>
#include <optional>
#include <string>

#include "search/picture_text.h"

namespace tandrel {

// A larger picture's metadata is looked for in its first bytes only.
inline constexpr std::size_t MAX_PICTURE_FILE_READ_BYTES = std::size_t(64) << 20;

// Empty for a file that is not a PNG, JPEG or WebP picture by its bytes.
PictureText read_picture_file_text(const std::string& path);

// picture_description() of the file's words.
std::optional<std::string> picture_file_description(const std::string& path,
                                                    std::size_t max_chars = 200);

}  // namespace tandrel
