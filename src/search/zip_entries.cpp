#include "search/zip_entries.h"

#include "search/regular_file.h"

#include <libdeflate.h>
#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace tandrel {
namespace {

struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

struct DecompressorFreer {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One per thread, made on first use; nullptr when it cannot be made.
libdeflate_decompressor* thread_decompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFreer> decompressor(
      libdeflate_alloc_decompressor());
  return decompressor.get();
}

// Exactly `size` bytes from the start; false on an error or a shorter file.
bool read_whole(int fd, std::string& into, std::size_t size) {
  into.resize(size);
  std::size_t total = 0;
  while (total < size) {
    const ssize_t n = pread(fd, into.data() + total, size - total, off_t(total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    total += std::size_t(n);
  }
  return true;
}

}  // namespace

ZipEntries::ZipEntries(const std::string& path, std::uint64_t budget) : budget_left_(budget) {
  struct stat status;
  FileDescriptor fd = open_regular_file(path, &status);
  if (!fd) return;
  if (status.st_size > 0 && std::size_t(status.st_size) <= WHOLE_ARCHIVE_BYTES &&
      read_whole(fd.get(), bytes_, std::size_t(status.st_size))) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &error);
    if (source) {
      // The same check as below, on the bytes in memory.
      archive_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
      if (!archive_) zip_source_free(source);
    }
    zip_error_fini(&error);
    return;
  }
  bytes_.clear();
  int error = 0;
  // The check reads every local header once: a few kilobytes for an Office document. It also
  // refuses two entries of the same name.
  archive_ = zip_fdopen(fd.get(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive_) fd.release();  // the archive owns the descriptor now
}

ZipEntries::~ZipEntries() {
  if (archive_) zip_discard(archive_);
}

std::uint64_t ZipEntries::count() const {
  if (!archive_) return 0;
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  return count > 0 ? std::uint64_t(count) : 0;
}

std::string_view ZipEntries::name(std::uint64_t index) const {
  const char* name = archive_ ? zip_get_name(archive_, index, ZIP_FL_ENC_RAW) : nullptr;
  return name ? std::string_view(name) : std::string_view();
}

std::optional<std::uint64_t> ZipEntries::find(const std::string& name) const {
  if (!archive_) return std::nullopt;
  const zip_int64_t index = zip_name_locate(archive_, name.c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) return std::nullopt;
  return std::uint64_t(index);
}

std::optional<std::uint64_t> ZipEntries::declared_size(std::uint64_t index) const {
  if (!archive_) return std::nullopt;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
    return std::nullopt;
  }
  return stat.size;
}

ZipEntries::Read ZipEntries::read(std::uint64_t index,
                                  const std::function<bool(std::string_view)>& sink) {
  const auto declared = declared_size(index);
  if (!declared) return Read::Failed;
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive_, index, 0));
  if (!entry) return Read::Failed;
  chunk_.resize(CHUNK_BYTES);
  std::uint64_t yielded = 0;
  while (true) {
    // One byte more than the entry may still yield, so that an entry longer than it says shows
    // itself at once instead of at its (perhaps far) end.
    const std::uint64_t want = std::min<std::uint64_t>(CHUNK_BYTES, *declared - yielded + 1);
    const zip_int64_t n = zip_fread(entry.get(), chunk_.data(), want);
    if (n < 0) return Read::Failed;
    if (n == 0) return yielded == *declared ? Read::Complete : Read::Failed;
    yielded += std::uint64_t(n);
    if (yielded > *declared || std::uint64_t(n) > budget_left_) return Read::Failed;
    budget_left_ -= std::uint64_t(n);
    if (!sink(std::string_view(chunk_.data(), std::size_t(n)))) return Read::Stopped;
  }
}

}  // namespace tandrel

namespace tandrel {

std::optional<std::string_view> ZipEntries::inflate_whole(std::uint64_t index, std::string& out) {
  if (!archive_) return std::nullopt;
  zip_stat_t stat;
  zip_stat_init(&stat);
  constexpr zip_uint64_t NEEDED = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD |
                                  ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_CRC;
  if (zip_stat_index(archive_, index, 0, &stat) != 0 || (stat.valid & NEEDED) != NEEDED) {
    return std::nullopt;
  }
  const bool stored = stat.comp_method == ZIP_CM_STORE;
  if (stat.encryption_method != ZIP_EM_NONE || (!stored && stat.comp_method != ZIP_CM_DEFLATE) ||
      stat.size > WHOLE_ENTRY_BYTES || stat.size > budget_left_ ||
      stat.comp_size > WHOLE_ENTRY_BYTES) {
    return std::nullopt;
  }
  libdeflate_decompressor* decompressor = thread_decompressor();
  if (!decompressor) return std::nullopt;
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive_, index, ZIP_FL_COMPRESSED));
  if (!entry) return std::nullopt;
  // One byte more than declared: a stream longer than it says is not this quick path's to judge.
  compressed_.resize(std::size_t(stat.comp_size) + 1);
  std::size_t got = 0;
  while (got < compressed_.size()) {
    const zip_int64_t n = zip_fread(entry.get(), compressed_.data() + got, compressed_.size() - got);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += std::size_t(n);
  }
  if (got != stat.comp_size) return std::nullopt;
  const std::size_t size = std::size_t(stat.size);
  if (stored) {
    if (stat.comp_size != stat.size) return std::nullopt;
    out.assign(compressed_, 0, size);
  } else {
    out.resize(size);
    std::size_t produced = 0;
    const libdeflate_result result = libdeflate_deflate_decompress(
        decompressor, compressed_.data(), got, out.data(), size, &produced);
    if (result != LIBDEFLATE_SUCCESS || produced != size) return std::nullopt;
  }
  if (libdeflate_crc32(0, out.data(), size) != stat.crc) return std::nullopt;
  budget_left_ -= stat.size;
  return std::string_view(out.data(), size);
}

}  // namespace tandrel
