#pragma once
// Which decoding path a file takes, by its lower-cased extension.

#include "core/path_names.h"

#include <string>
#include <string_view>

namespace tandrel {

enum class ThumbKind { Raster, Pdf, Video, Office, Other };

ThumbKind thumb_kind(std::string_view extension);

}  // namespace tandrel
