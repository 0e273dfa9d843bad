#pragma once
// The "Asset List" workbook: one sheet, a styled header, one row per exported file with an
// optional picture in column A and, in column F, the path as text with a link to its file URI. Widget-free; runs on an
// export's background thread.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "export/export_rows.h"

namespace tandrel {

// A sheet holds 1,048,576 rows, the header included.
inline constexpr std::size_t MAX_WORKBOOK_DATA_ROWS = 1048575;
// What a spreadsheet accepts per sheet and per link target (the file URI, in characters).
inline constexpr std::size_t MAX_WORKBOOK_LINKS = 65530;
inline constexpr std::size_t MAX_LINK_CHARACTERS = 2079;

// The thumbnail of one row, encoded as PNG; Failed when encoding it failed.
struct RowPicture {
  enum class State { None, Png, Failed };
  State state = State::None;
  std::string png;
};

// Paths written as plain text, without a link, and why.
struct AssetWorkbookReport {
  std::size_t links_too_long = 0;    // the file URI is longer than MAX_LINK_CHARACTERS
  std::size_t links_past_limit = 0;  // the sheet holds MAX_WORKBOOK_LINKS links already
};

// Writes `rows` to `path` (a temporary file beside it, renamed over it once complete, so a failed
// export leaves no partial workbook and an earlier file intact). `pictures` is empty for a
// text-only workbook, otherwise parallel to `rows`. `on_row_written(i)` follows each data row.
// Returns the failure's message, or nothing when saved.
std::optional<std::string> write_asset_workbook(const std::string& path,
                                                const std::vector<ExportRow>& rows,
                                                bool with_thumbnails,
                                                const std::vector<RowPicture>& pictures,
                                                const std::function<void(std::size_t)>& on_row_written,
                                                AssetWorkbookReport* report);

}  // namespace tandrel
