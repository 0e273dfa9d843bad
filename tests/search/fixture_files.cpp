/*
 * Builds test fixtures. TempTree writes files named by byte strings under a temporary folder,
 * set_local_mtime stamps a file with a local time, and make_zip assembles a ZIP archive in memory
 * with libzip and returns its bytes.
 */
#include "fixture_files.h"

#include <zip.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>

namespace tandrel::testing {

// root_ is built from dir_, which works because dir_ is declared first and so is constructed
// first.
TempTree::TempTree() : root_(dir_.path().toStdString()) {}

std::string TempTree::write(const std::string& relative, const std::string& bytes) const {
  const std::string full = path(relative);
  // Folders in the relative path, such as bin/ for the fake find, are created first; existing ones
  // are kept.
  std::filesystem::create_directories(std::filesystem::path(full).parent_path());
  std::ofstream out(full, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return full;
}

std::string TempTree::mkdir(const std::string& relative) const {
  const std::string full = path(relative);
  std::filesystem::create_directories(full);
  return full;
}

void set_local_mtime(const std::string& path, int year, int month, int day, int hour, int minute,
                     int second) {
  struct tm parts {};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  // -1 lets mktime decide whether daylight saving applies on that date, so the stamp is the given
  // wall-clock time.
  parts.tm_isdst = -1;
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = mktime(&parts);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw std::runtime_error("utimensat");
}

std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  // The extra reference keeps the memory source alive after zip_close, so the written archive can
  // be read back below.
  zip_source_keep(target);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("zip_open_from_source");
  for (const auto& [name, content] : entries) {
    // At least one byte is allocated so an empty entry still has a buffer; the final 1 passed to
    // zip_source_buffer hands the copy to libzip to free.
    void* copy = malloc(content.size() ? content.size() : 1);
    memcpy(copy, content.data(), content.size());
    zip_source_t* source = zip_source_buffer(archive, copy, content.size(), 1);
    if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      throw std::runtime_error("zip_file_add");
    }
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
  zip_source_open(target);
  // Seeking to the end and telling gives the archive size; the bytes are then read from the start.
  zip_source_seek(target, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(target);
  zip_source_seek(target, 0, SEEK_SET);
  std::string bytes(size_t(size), '\0');
  zip_source_read(target, bytes.data(), zip_uint64_t(size));
  zip_source_close(target);
  zip_source_free(target);
  return bytes;
}

}  // namespace tandrel::testing
