#pragma once
// The new names of the three renames, and the number reading of the numbered rename's settings.
// Names and paths are byte strings; typed texts arrive as QString. Widget-free; main thread.

#include <optional>
#include <string>
#include <string_view>

#include <QString>

namespace tandrel {

// The folder part of `path` (without its last '/'), empty for a bare name; and the path of `name`
// in `folder` ("/" + name in the root, the bare name beside a bare name).
std::string folder_of(std::string_view path);
std::string path_in_folder(std::string_view folder, std::string_view name);

// Stem and extension: the extension runs from the last dot to the end, dot included, unless that
// dot belongs to the dots the name begins with ("archive.tar.gz" -> "archive.tar" + ".gz";
// ".bashrc" and "README" have none; "name." has ".").
struct StemAndExtension {
  std::string_view stem;
  std::string_view extension;
};
StemAndExtension split_stem_extension(std::string_view name);

// `number` in decimal with leading zeros up to `digits` characters, the minus sign counted among
// them (-5 with 3 digits gives "-05"); longer numbers keep every digit; a count of 0 or less
// adds no zeros.
std::string number_text(long long number, long long digits);

// The numbered name: "{base}{number}{ext}", or "{number}-{stem}{ext}" with an empty base.
std::string numbered_name(std::string_view base, long long number, long long digits,
                          std::string_view old_name);

// `name` with every occurrence of `search` replaced, left to right without overlaps. An empty
// `search` occurs before every character and after the last one; a character is a UTF-8
// sequence, or a single byte where the name is not UTF-8.
std::string replace_in_name(std::string_view name, std::string_view search,
                            std::string_view replacement);

// Why `name` cannot be a file's new name in its own folder: it holds a "/" or a NUL byte, or is
// "." or "..". No value for every other name, the empty one included.
std::optional<QString> name_refusal(std::string_view name);

// A whole decimal number as typed: blanks around it, one leading sign and full-width digits are
// accepted. No value for anything else, and for more than 18 digits.
std::optional<long long> read_whole_number(const QString& typed);

}  // namespace tandrel
