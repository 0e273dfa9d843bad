/*
 * Swaps placeholder link targets in a saved workbook package for the real ones.
 * link_placeholder(n) gives the target stored for link n. rewrite_link_targets opens the package
 * with libzip, reads the sheet's relationships part and replaces each placeholder with targets[n],
 * escaped by xml_attribute_text. The new part is written back when the package closes, and any
 * failure returns a message while discarding the changes.
 */
#include "export/workbook_links.h"

#include <zip.h>

#include <QString>

#include <cstdlib>
#include <memory>

#include "core/write_error_text.h"

namespace tandrel {
namespace {

constexpr std::string_view PLACEHOLDER_PREFIX = "https://tandrel.invalid/";
constexpr const char* RELATIONSHIPS_PART = "xl/worksheets/_rels/sheet1.xml.rels";
// The relationship part of 65,530 links of 2,079 characters stays well below this.
constexpr zip_uint64_t MAX_RELATIONSHIPS_BYTES = 1ull << 30;

struct ZipCloser {
  // zip_discard closes without writing, so every early return leaves the package file as it was.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

std::optional<std::string> read_entry(zip_t* archive, zip_int64_t index) {
  zip_stat_t status;
  if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &status) != 0 ||
      !(status.valid & ZIP_STAT_SIZE) || status.size > MAX_RELATIONSHIPS_BYTES) {
    return std::nullopt;
  }
  zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) return std::nullopt;
  std::string data(static_cast<std::size_t>(status.size), '\0');
  const zip_int64_t read = zip_fread(file, data.data(), status.size);
  zip_fclose(file);
  // A short read counts as a failure.
  if (read < 0 || static_cast<zip_uint64_t>(read) != status.size) return std::nullopt;
  return data;
}

}  // namespace

std::string link_placeholder(std::size_t index) {
  return std::string(PLACEHOLDER_PREFIX) + std::to_string(index);
}

std::string xml_attribute_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      // Tab, line feed and carriage return become character references, since XML attribute
      // normalisation would otherwise read them as spaces.
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<std::string> rewrite_link_targets(const std::string& package_path,
                                                const std::vector<std::string>& targets) {
  // With no targets, the package is not even opened.
  if (targets.empty()) return std::nullopt;
  int error_code = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open(package_path.c_str(), 0, &error_code));
  if (!archive) return std::string("リンクを書き込めません (ZIP を開けません)");
  const zip_int64_t index = zip_name_locate(archive.get(), RELATIONSHIPS_PART, 0);
  if (index < 0) return std::string("リンクを書き込めません (関係パートがありません)");
  const std::optional<std::string> part = read_entry(archive.get(), index);
  if (!part) return std::string("リンクを書き込めません (関係パートを読めません)");

  const std::string marker = "Target=\"" + std::string(PLACEHOLDER_PREFIX);
  std::string rewritten;
  rewritten.reserve(part->size() * 2);
  std::size_t from = 0;
  std::size_t replaced = 0;
  for (std::size_t at = part->find(marker); at != std::string::npos;
       at = part->find(marker, from)) {
    const std::size_t digits = at + marker.size();
    const std::size_t quote = part->find('"', digits);
    if (quote == std::string::npos || quote == digits) break;
    char* end = nullptr;
    const std::string number = part->substr(digits, quote - digits);
    const unsigned long long link = std::strtoull(number.c_str(), &end, 10);
    // The number must be all digits up to the quote and a valid index. With 3 targets, both "12"
    // and "1a" fail.
    if (*end != '\0' || link >= targets.size()) {
      return std::string("リンクを書き込めません (不明なリンク番号)");
    }
    rewritten.append(*part, from, at - from);
    rewritten += "Target=\"";
    rewritten += xml_attribute_text(targets[link]);
    rewritten += '"';
    from = quote + 1;
    ++replaced;
  }
  rewritten.append(*part, from, std::string::npos);
  // The count of substitutions must match the target count: 3 targets with 2 placeholders fail.
  if (replaced != targets.size()) return std::string("リンクを書き込めません (リンク数が合いません)");

  // The buffer must outlive zip_close, which writes the new package.
  zip_source_t* source = zip_source_buffer(archive.get(), rewritten.data(), rewritten.size(), 0);
  if (source == nullptr) return std::string("リンクを書き込めません (メモリ不足)");
  if (zip_file_replace(archive.get(), static_cast<zip_uint64_t>(index), source, 0) != 0) {
    zip_source_free(source);
    return std::string("リンクを書き込めません (置き換え失敗)");
  }
  if (zip_close(archive.get()) != 0) {
    zip_error_t* error = zip_get_error(archive.get());
    const int system_error =
        zip_error_system_type(error) == ZIP_ET_SYS ? zip_error_code_system(error) : 0;
    if (system_error != 0) {
      return "リンクを書き込めません: " +
             write_error_text(system_error, QStringLiteral("エラー番号 %1").arg(system_error))
                 .toStdString();
    }
    return "リンクを書き込めません (ZIP エラー " + std::to_string(zip_error_code_zip(error)) + ")";
  }
  // zip_close frees the archive on success, so the guard must let go of it. On failure the guard
  // still owns the archive and discards it.
  archive.release();
  return std::nullopt;
}

}  // namespace tandrel
