/*
 * Fingerprints pictures for the similar mode and groups them at a chosen similarity level.
 * check_pictures hands the paths to a new SimilarPictureFinder one slice at a time. Between slices
 * it checks the stop flag and reports progress. It also adds each fingerprinted picture's format
 * and size, read from the file header. Its result is sorted by path and deduplicated, so
 * group_checked_pictures can regroup it at any level without decoding again, building member
 * lists, hard-link marks and display order.
 */
#include "duplicate_window/similar_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <tuple>

#include "thumbs/image_header.h"

namespace tandrel {
namespace {

// A JPEG's size stands after its metadata, which rarely passes 64 KiB; a picture whose header
// lies beyond this shows no size rather than costing a longer read.
constexpr std::size_t HEADER_READ_LIMIT = 256 * 1024;

const char* format_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::Jpeg: return "JPEG";
    case ImageFormat::Png: return "PNG";
    case ImageFormat::Gif: return "GIF";
    case ImageFormat::Bmp: return "BMP";
    case ImageFormat::Tiff: return "TIFF";
    case ImageFormat::Webp: return "WebP";
    case ImageFormat::Ico: return "ICO";
    case ImageFormat::Unknown: break;
  }
  return "";
}

// Links are not followed and a FIFO named like a picture does not block the check.
void read_header(CheckedPicture& checked) {
  const int fd = ::open(checked.picture.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // If the open fails, for example on a link, the picture keeps its default format and size.
  if (fd < 0) return;
  struct stat status {};
  std::string head;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    // Reads at most the file size or the limit. A 10 KiB file is read whole; a 2 MiB file gives
    // only its first 256 KiB.
    head.resize(std::min<std::size_t>(HEADER_READ_LIMIT, std::size_t(status.st_size)));
    std::size_t got = 0;
    while (got < head.size()) {
      const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
      // A read error or early end of file keeps the bytes read so far, and the next resize trims
      // head to them.
      if (n <= 0) break;
      got += std::size_t(n);
    }
    head.resize(got);
  }
  ::close(fd);
  const ImageHeader header = read_image_header(head);
  checked.format = format_name(header.format);
  // A size that does not fit 32 bits leaves width and height as they were.
  if (header.width <= UINT32_MAX && header.height <= UINT32_MAX) {
    checked.width = std::uint32_t(header.width);
    checked.height = std::uint32_t(header.height);
  }
}

}  // namespace

PictureCheck check_pictures(const std::vector<std::string>& paths, const PictureCheckOptions& options) {
  PictureCheck check;
  // A slice of 0 counts as 1, so the loop always moves forward.
  const std::size_t slice = std::max<std::size_t>(options.slice, 1);
  auto last_line = std::chrono::steady_clock::now();
  for (std::size_t start = 0; start < paths.size(); start += slice) {
    // Stop is checked only between slices, so a slice already started is finished. The pictures
    // gathered so far are still returned.
    if (options.stop && options.stop->load()) {
      check.stopped = true;
      break;
    }
    SimilarCheckOptions finder_options;
    finder_options.cache = options.cache;
    SimilarPictureFinder finder(finder_options);
    // Each finder sees only its own slice. Comparing pictures across slices is left to
    // group_checked_pictures, which gets all fingerprints at once.
    for (std::size_t i = start; i < paths.size() && i < start + slice; ++i) finder.add(paths[i]);
    SimilarReport report = finder.run();
    for (FingerprintedPicture& picture : report.fingerprinted) {
      CheckedPicture checked;
      checked.picture = std::move(picture);
      read_header(checked);
      check.pictures.push_back(std::move(checked));
    }
    for (UndecodablePicture& picture : report.undecodable)
      check.undecodable.push_back(std::move(picture));
    const auto now = std::chrono::steady_clock::now();
    // With 250 paths and a slice of 100, the second slice shows 200 / 250 and the last one shows
    // min(250, 300) = 250.
    if (options.progress && now - last_line >= std::chrono::milliseconds(500)) {
      last_line = now;
      options.progress("似た画像のチェック中: " + std::to_string(std::min(paths.size(), start + slice)) +
                       " / " + std::to_string(paths.size()) + " 件 (画像 " +
                       std::to_string(check.pictures.size()) + " 件)");
    }
  }
  // The same path given twice (in two slices) counts once.
  std::sort(check.pictures.begin(), check.pictures.end(),
            [](const CheckedPicture& a, const CheckedPicture& b) { return a.picture.path < b.picture.path; });
  check.pictures.erase(std::unique(check.pictures.begin(), check.pictures.end(),
                                   [](const CheckedPicture& a, const CheckedPicture& b) {
                                     return a.picture.path == b.picture.path;
                                   }),
                       check.pictures.end());
  return check;
}

std::vector<FileGroup> group_checked_pictures(const std::vector<CheckedPicture>& pictures,
                                              const SimilarityLevel& level) {
  std::vector<PictureFingerprint> prints;
  prints.reserve(pictures.size());
  for (const CheckedPicture& checked : pictures) prints.push_back(checked.picture.fingerprint);
  std::vector<FileGroup> groups;
  // prints follows the order of pictures, so each returned index names the same entry in pictures.
  for (const std::vector<std::uint32_t>& indexes : group_similar_pictures(prints, level.threshold)) {
    FileGroup group;
    group.reason = std::string("似た画像 (") + level.name + ")";
    for (const std::uint32_t index : indexes) {
      const CheckedPicture& checked = pictures[index];
      GroupMember member;
      member.path = checked.picture.path;
      member.identity = checked.picture.state;
      member.width = checked.width;
      member.height = checked.height;
      member.format = checked.format;
      group.members.push_back(std::move(member));
    }
    // first_path keeps the smallest path among members that share a device and inode. Sorting by
    // that key, then by path, keeps hard links together. Example: a/x and c/z share an inode and
    // b/y does not, giving the order a/x, c/z, b/y.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> first_path;
    std::map<std::pair<std::uint64_t, std::uint64_t>, int> links;
    for (const GroupMember& member : group.members) {
      const auto inode = std::make_pair(member.identity.device, member.identity.inode);
      ++links[inode];
      auto [at, fresh] = first_path.emplace(inode, member.path);
      if (!fresh && member.path < at->second) at->second = member.path;
    }
    for (GroupMember& member : group.members)
      member.hard_link = links[{member.identity.device, member.identity.inode}] > 1;
    auto place = [&](const GroupMember& member) {
      return std::tie(first_path[{member.identity.device, member.identity.inode}], member.path);
    };
    std::sort(group.members.begin(), group.members.end(),
              [&](const GroupMember& a, const GroupMember& b) { return place(a) < place(b); });
    groups.push_back(std::move(group));
  }
  // The largest groups come first. Groups of equal size are ordered by their first member's path.
  std::stable_sort(groups.begin(), groups.end(), [](const FileGroup& a, const FileGroup& b) {
    if (a.members.size() != b.members.size()) return a.members.size() > b.members.size();
    return a.members.front().path < b.members.front().path;
  });
  return groups;
}

}  // namespace tandrel
