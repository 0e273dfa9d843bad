/*
 * Picks the wording shown under the failure heading when the engine gave no image, from the file's
 * size on disk and its extension.
 */
#include "thumbs/preview_texts.h"

#include "thumbs/file_kind.h"

#include <filesystem>
#include <system_error>

namespace tandrel {

QString preview_failure_reason(const std::string& file_path) {
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(file_path, ec);
  if (ec) return PREVIEW_UNSUPPORTED_REASON;
  // At 1048576 bytes a megabyte, a 6,000,000-byte file is about 5.72 and above the limit, while
  // exactly 5242880 bytes is 5.0 and is not.
  const double megabytes = double(bytes) / 1048576.0;
  const std::string ext = file_extension(file_path);
  const bool light_kind = ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".gif";
  return megabytes > 5.0 && !light_kind ? PREVIEW_SIZE_REASON : PREVIEW_UNSUPPORTED_REASON;
}

}  // namespace tandrel
