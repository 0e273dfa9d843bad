#pragma once
// Link targets written exactly as given. The workbook writer percent-encodes targets again and
// splits them at "#", so rows are linked to numbered placeholders first and the saved package's
// relationship part is rewritten afterwards. Widget-free.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

// The placeholder target of link number `index`.
std::string link_placeholder(std::size_t index);

// `text` escaped for a double-quoted XML attribute (tab and line ends as character references,
// so that they survive attribute normalisation).
std::string xml_attribute_text(std::string_view text);

// Replaces each placeholder target in the worksheet relationships of the xlsx package at
// `package_path` by its text from `targets` (indexed by placeholder number). Returns the
// failure's message, or nothing.
std::optional<std::string> rewrite_link_targets(const std::string& package_path,
                                                const std::vector<std::string>& targets);

}  // namespace tandrel
