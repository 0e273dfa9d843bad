/*
 * Finds a PNG text field by its key by handing both arguments unchanged to png_text_before_image.
 */
#include "thumbs/png_text.h"

#include "search/picture_text.h"

namespace tandrel {

std::optional<std::string> png_text(std::string_view png, std::string_view key) {
  return png_text_before_image(png, key);
}

}  // namespace tandrel
