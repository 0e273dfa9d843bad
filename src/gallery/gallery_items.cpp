#include "gallery/gallery_items.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/path_names.h"

namespace tandrel {
namespace {

// The length of the well-formed UTF-8 character at the start of `text`, or 0.
std::size_t character_length(std::string_view text, char32_t& code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte(0);
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  code_point = value;
  return length;
}

bool well_formed_utf8(std::string_view text) {
  while (!text.empty()) {
    char32_t code_point = 0;
    const std::size_t length = character_length(text, code_point);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

// Sorts positions, not items: an item moves once, into its place, however long the list.
template <typename Key>
void sort_by_number(std::vector<GalleryItem>& items, bool descending, Key key) {
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto first = [&](std::size_t a, std::size_t b) {
    return descending ? key(items[b]) < key(items[a]) : key(items[a]) < key(items[b]);
  };
  if (std::is_sorted(order.begin(), order.end(), first)) return;
  std::stable_sort(order.begin(), order.end(), first);
  std::vector<GalleryItem> sorted;
  sorted.reserve(items.size());
  for (const std::size_t i : order) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

}  // namespace

std::u32string name_code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t code_point = 0;
    std::size_t length = character_length(text, code_point);
    if (length == 0) {
      code_point = 0xDC00 + static_cast<unsigned char>(text.front());
      length = 1;
    }
    out.push_back(code_point);
    text.remove_prefix(length);
  }
  return out;
}

QString readable_path(std::string_view path) {
  QString text;
  text.reserve(qsizetype(path.size()));
  for (const char32_t code_point : name_code_points(path)) {
    if (code_point >= 0xDC80 && code_point <= 0xDCFF) {
      const unsigned byte = unsigned(code_point - 0xDC00);
      text += QStringLiteral("\\x") + QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    } else {
      const char32_t one[1] = {code_point};
      text += QString::fromUcs4(one, 1);
    }
  }
  return text;
}

std::vector<GalleryItem> read_gallery_items(const std::vector<std::string>& paths) {
  std::vector<GalleryItem> items;
  items.reserve(paths.size());
  for (const std::string& path : paths) {
    GalleryItem item;
    item.path = path;
    item.name = std::string(base_name(path));
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
      item.mtime = double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9;
      item.size = std::int64_t(status.st_size);
    }
    items.push_back(std::move(item));
  }
  return items;
}

void sort_gallery_items(std::vector<GalleryItem>& items, GallerySortKey key, bool descending) {
  switch (key) {
    case GallerySortKey::Name: {
      // Well-formed UTF-8 orders by its bytes exactly as by its code points: when every name is
      // such, the names are compared as they are, with no key to build.
      if (std::all_of(items.begin(), items.end(), [](const GalleryItem& item) { return well_formed_utf8(item.name); })) {
        std::vector<std::size_t> order(items.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        const auto first = [&items, descending](std::size_t a, std::size_t b) {
          return descending ? items[b].name < items[a].name : items[a].name < items[b].name;
        };
        // A list already in order (the common second sort) stays as it is, as a stable sort leaves it.
        if (std::is_sorted(order.begin(), order.end(), first)) return;
        std::stable_sort(order.begin(), order.end(), first);
        std::vector<GalleryItem> sorted_items;
        sorted_items.reserve(items.size());
        for (const std::size_t i : order) sorted_items.push_back(std::move(items[i]));
        items = std::move(sorted_items);
        return;
      }
      // Keys first: decoding inside the comparison would redo it n log n times.
      std::vector<std::pair<std::u32string, std::size_t>> keys;
      keys.reserve(items.size());
      for (std::size_t i = 0; i < items.size(); ++i) keys.emplace_back(name_code_points(items[i].name), i);
      std::stable_sort(keys.begin(), keys.end(), [descending](const auto& a, const auto& b) {
        return descending ? b.first < a.first : a.first < b.first;
      });
      std::vector<GalleryItem> sorted;
      sorted.reserve(items.size());
      for (const auto& entry : keys) sorted.push_back(std::move(items[entry.second]));
      items = std::move(sorted);
      return;
    }
    case GallerySortKey::Mtime:
      sort_by_number(items, descending, [](const GalleryItem& item) { return item.mtime; });
      return;
    case GallerySortKey::Size:
      sort_by_number(items, descending, [](const GalleryItem& item) { return item.size; });
      return;
  }
}

}  // namespace tandrel
