#pragma once
// Texts for the cells of a workbook: any bytes become a text that the package's XML can carry
// and that spreadsheet readers read back exactly, and paths become link targets. Widget-free;
// any thread.

#include <string>
#include <string_view>

namespace tandrel {

// `bytes` as a cell text: bytes that are not UTF-8 and the characters XML 1.0 cannot carry at
// all (U+FFFE, U+FFFF) become U+FFFD; control characters other than tab and line feed are
// written in the workbook's own escape "_xHHHH_" (a carriage return too, which XML would read
// as a line feed); and a literal "_xHHHH_" in the text has its underscore escaped as "_x005F_",
// so that readers do not decode it. Everything else stays as it is.
std::string cell_text(std::string_view bytes);

// The `file://` URI of `path` (absolute, or taken from `current_folder` when relative): every
// byte outside the unreserved characters of RFC 3986 and the "/" separators is percent-encoded,
// so '#', '%', '?', blanks, control characters and bytes that are not UTF-8 all survive exactly
// in a link target, which is pure ASCII.
std::string file_uri(std::string_view path, std::string_view current_folder);

}  // namespace tandrel
