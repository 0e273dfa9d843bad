/*
 * Builds the byte strings the rename commands need: folder and path joining, stem and extension
 * splitting, zero-padded numbers, substring replacement and the refusal of impossible names. It
 * also parses typed whole numbers. numbered_name combines split_stem_extension with number_text.
 * replace_in_name walks through characters with character_length only when the search is empty.
 * Names stay raw bytes throughout, so names that are not UTF-8 pass through byte for byte.
 */
#include "fileops/rename_names.h"

#include "core/number_text.h"
#include "search/utf8_scan.h"

namespace tandrel {
namespace {

// Bytes of the character that starts at `at`: a well-formed UTF-8 sequence, or one byte.
std::size_t character_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  // The lead-byte ranges only suggest a length. The sequence counts only if scan_utf8 finds all of
  // its bytes valid; otherwise the lead byte stands alone, so a broken sequence never swallows the
  // bytes after it.
  if (length == 1 || at + length > text.size()) return 1;
  return scan_utf8(text.data() + at, length).valid == length ? length : 1;
}

// Eighteen digits always fit in a long long, whose largest value has nineteen, so value * 10 +
// digit in read_whole_number cannot overflow.
constexpr int MAX_NUMBER_DIGITS = 18;
// Longer than any file name may be, so padding beyond it changes no outcome: the rename of such
// a name fails either way. It keeps an absurd digit count from building absurd strings.
constexpr long long MAX_PADDED_WIDTH = 300;

}  // namespace

std::string folder_of(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  // A slash at position 0 keeps the root: "/a" gives "/", "dir/a" gives "dir", and "a" gives "".
  return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

std::string path_in_folder(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string path(folder);
  // The root "/" already ends in a slash, so "/" and "x" give "/x" rather than "//x".
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

StemAndExtension split_stem_extension(std::string_view name) {
  std::size_t leading = 0;
  while (leading < name.size() && name[leading] == '.') ++leading;
  const auto dot = name.rfind('.');
  // Dots at the start never begin an extension: ".bashrc" has leading 1 and its last dot at 0, so
  // it has none; "a.b.c" splits into "a.b" and ".c".
  if (dot == std::string_view::npos || dot < leading) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

std::string number_text(long long number, long long digits) {
  const bool negative = number < 0;
  // Magnitude through unsigned arithmetic, which also holds the most negative value.
  unsigned long long magnitude =
      negative ? 0ULL - static_cast<unsigned long long>(number) : static_cast<unsigned long long>(number);
  std::string figures;
  // A do-while loop, so zero still produces the figure "0".
  do {
    figures.insert(figures.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  const long long width = digits < MAX_PADDED_WIDTH ? digits : MAX_PADDED_WIDTH;
  const long long used = static_cast<long long>(figures.size()) + (negative ? 1 : 0);
  std::string text = negative ? "-" : "";
  // number_text(-5, 3): figures "5", used 2, width 3, so one zero is added, giving "-05". When
  // width is not above used, nothing is padded.
  if (width > used) text.append(static_cast<std::size_t>(width - used), '0');
  return text + figures;
}

std::string numbered_name(std::string_view base, long long number, long long digits,
                          std::string_view old_name) {
  const StemAndExtension parts = split_stem_extension(old_name);
  std::string name;
  if (base.empty()) {
    name = number_text(number, digits);
    name += '-';
    // With an empty base, 7, 3 digits and "photo.jpg", the result is "007-photo.jpg".
    name += parts.stem;
  } else {
    // With base "file_", 12, 3 digits and "a.txt", the result is "file_012.txt".
    name = std::string(base) + number_text(number, digits);
  }
  name += parts.extension;
  return name;
}

std::string replace_in_name(std::string_view name, std::string_view search,
                            std::string_view replacement) {
  std::string result;
  if (search.empty()) {
    // Puts the replacement before each character and once at the end: "ab" with "-" gives "-a-b-".
    for (std::size_t at = 0; at < name.size();) {
      const std::size_t length = character_length(name, at);
      result += replacement;
      result += name.substr(at, length);
      at += length;
    }
    result += replacement;
    return result;
  }
  std::size_t from = 0;
  for (auto found = name.find(search); found != std::string_view::npos;
       found = name.find(search, from)) {
    result += name.substr(from, found - from);
    result += replacement;
    // Resuming after the whole match prevents overlaps: "aaa" searched for "aa" gets one
    // replacement, and "a" remains.
    from = found + search.size();
  }
  result += name.substr(from);
  return result;
}

std::optional<QString> name_refusal(std::string_view name) {
  if (name.find('/') != std::string_view::npos) {
    return QStringLiteral("ファイル名に「/」は使えません。");
  }
  if (name.find('\0') != std::string_view::npos) {
    return QStringLiteral("ファイル名にNUL文字は使えません。");
  }
  if (name == "." || name == "..") {
    return QStringLiteral("「.」と「..」はファイル名に使えません。");
  }
  return std::nullopt;
}

std::optional<long long> read_whole_number(const QString& typed) {
  const QString text = ascii_number_text(typed).trimmed();
  qsizetype at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
    negative = text[at] == u'-';
    ++at;
  }
  if (at == text.size() || text.size() - at > MAX_NUMBER_DIGITS) return std::nullopt;
  long long value = 0;
  for (; at < text.size(); ++at) {
    // Any decimal digit of Unicode counts, as the compatibility form leaves some scripts' own.
    const int digit = text[at].category() == QChar::Number_DecimalDigit ? text[at].digitValue() : -1;
    if (digit < 0) return std::nullopt;
    value = value * 10 + digit;
  }
  // value stays below 10^18, so negating it cannot overflow.
  return negative ? -value : value;
}

}  // namespace tandrel
