#pragma once
// The words that pictures carry: PNG text chunks (tEXt, zTXt, iTXt, eXIf), JPEG and WebP EXIF
// (UserComment, ImageDescription, Artist, Copyright, the XP fields), JPEG comments and XMP, each
// decoded to UTF-8 as its format says. Image generators write their prompts there, cameras and
// editors their titles and captions. Widget-free and pure; safe on any thread.
//
// Budgets: MAX_PICTURE_TEXT_BYTES of text per picture, decompression of one chunk stops at
// MAX_INFLATED_CHUNK_BYTES of output, at most MAX_PICTURE_CHUNKS chunks or segments (and EXIF
// entries) are looked at. A damaged structure ends the reading: the picture then has no text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

inline constexpr std::size_t MAX_PICTURE_TEXT_BYTES = std::size_t(16) << 20;
inline constexpr std::size_t MAX_INFLATED_CHUNK_BYTES = std::size_t(16) << 20;
inline constexpr std::size_t MAX_PICTURE_CHUNKS = 1000;

enum class PictureFormat { None, Png, Jpeg, Webp };

// By the bytes, never by the name.
PictureFormat picture_format(std::string_view bytes);

struct PictureTextField {
  // A PNG text chunk's keyword ("parameters", "prompt", "Description", ...), or the EXIF field's
  // name ("UserComment", "ImageDescription", "XPComment", ...), "Comment" for a JPEG comment,
  // "XMP" for an XMP packet.
  std::string name;
  std::string text;  // UTF-8
};

struct PictureText {
  std::vector<PictureTextField> fields;
  // The text budget was reached, or a chunk was cut at its decompression budget.
  bool cut = false;
};

// Empty for bytes that are not a PNG, JPEG or WebP picture, or whose structure is damaged.
PictureText read_picture_text(std::string_view bytes);

// True when a field's text contains `keyword_lower` ignoring case (the matcher's lower-casing).
bool picture_text_contains(const PictureText& text, const std::string& keyword_lower);

// What describes the picture for a person: the first of the PNG chunks "parameters", "prompt",
// "Description", "Comment", the EXIF UserComment and XMP's dc:description, cut to `max_chars`
// characters. Nothing when the picture has none of them, or only blank ones.
std::optional<std::string> picture_description(const PictureText& text,
                                               std::size_t max_chars = 200);

// The text of a PNG tEXt or iTXt chunk with this keyword before the image data; for readers of
// the thumbnail caches' own stamps ("Thumb::MTime").
std::optional<std::string> png_text_before_image(std::string_view png_bytes,
                                                 std::string_view key);

}  // namespace tandrel
