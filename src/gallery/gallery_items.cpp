#include "gallery/gallery_items.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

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

// A large list's statuses are read by several threads: on a mount that answers each request
// slowly (a network or cloud folder) the waits overlap, and on a local disk the cores share the
// work. The main thread waits for them all, as it waits for one.
constexpr std::size_t THREADED_FROM = 2048;
constexpr std::size_t STATUS_THREADS = 8;
constexpr std::size_t STATUS_BATCH = 256;

}  // namespace

bool well_formed_utf8(std::string_view text) {
  while (!text.empty()) {
    char32_t code_point = 0;
    const std::size_t length = character_length(text, code_point);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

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

void read_gallery_status(std::size_t count, const std::function<const char*(std::size_t)>& path_at,
                         GalleryFileStatus* status) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (;;) {
      const std::size_t first = next.fetch_add(STATUS_BATCH);
      if (first >= count) return;
      for (std::size_t i = first; i < std::min(count, first + STATUS_BATCH); ++i) {
        struct stat file {};
        if (::stat(path_at(i), &file) == 0)
          status[i] = {double(file.st_mtim.tv_sec) + double(file.st_mtim.tv_nsec) / 1e9, std::int64_t(file.st_size)};
      }
    }
  };
  std::vector<std::thread> threads;
  if (count >= THREADED_FROM) {
    try {
      for (std::size_t i = 0; i < STATUS_THREADS; ++i) threads.emplace_back(work);
    } catch (const std::system_error&) {
      // No more threads to be had: those that started and this one share the work.
    }
  }
  work();
  for (std::thread& thread : threads) thread.join();
}

std::vector<GalleryItem> read_gallery_items(const std::vector<std::string>& paths) {
  std::vector<GalleryFileStatus> status(paths.size());
  read_gallery_status(paths.size(), [&paths](std::size_t i) { return paths[i].c_str(); }, status.data());
  std::vector<GalleryItem> items(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i)
    items[i] = {paths[i], std::string(base_name(paths[i])), status[i].mtime, status[i].size};
  return items;
}

}  // namespace tandrel
