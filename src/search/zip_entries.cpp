#include "search/zip_entries.h"

#include "search/regular_file.h"

#include <zip.h>

#include <algorithm>
#include <memory>

namespace tandrel {
namespace {

struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

}  // namespace

ZipEntries::ZipEntries(const std::string& path, std::uint64_t budget) : budget_left_(budget) {
  FileDescriptor fd = open_regular_file(path);
  if (!fd) return;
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
