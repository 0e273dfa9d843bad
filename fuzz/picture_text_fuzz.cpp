// Fuzz target for the picture metadata reader (src/search/picture_text.cpp), which the content
// search runs over every PNG, JPEG and WebP file among the hits: PNG chunks, zlib streams, JPEG
// segments, RIFF chunks and EXIF's offsets all come from untrusted bytes. The test suite replays
// fuzz/corpus/picture_text_fuzz with it.

#include "search/picture_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const tandrel::PictureText text = tandrel::read_picture_text(bytes);
  std::size_t total = 0;
  for (const auto& field : text.fields) total += field.text.size();
  if (total > tandrel::MAX_PICTURE_TEXT_BYTES) std::abort();
  if (tandrel::picture_format(bytes) == tandrel::PictureFormat::None && !text.fields.empty()) {
    std::abort();
  }
  const auto description = tandrel::picture_description(text);
  if (description && description->size() > 200 * 4) std::abort();
  tandrel::picture_text_contains(text, "a");
  return 0;
}
