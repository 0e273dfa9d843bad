#pragma once
// The byte framing that the caches between runs share (the duplicate hashes, the picture
// fingerprints): little-endian fields, reading a cache file without trusting what stands at its
// name, and making its private folders. Widget-free; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "duplicates/file_group.h"

namespace tandrel::cache_bytes {

inline void put64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}
inline void put32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}
inline std::uint64_t get64(const unsigned char* in) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}
inline std::uint32_t get32(const unsigned char* in) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

// A cache entry's key: what the file was (device, inode, size, modification and change time),
// 40 bytes in the file, and the order the entries are kept and looked up in.
inline void put_file_state(std::string& out, const FileState& key) {
  put64(out, key.device);
  put64(out, key.inode);
  put64(out, key.size);
  put64(out, std::uint64_t(key.mtime_ns));
  put64(out, std::uint64_t(key.ctime_ns));
}
inline FileState get_file_state(const unsigned char* in) {
  return {get64(in), get64(in + 8), get64(in + 16), std::int64_t(get64(in + 24)),
          std::int64_t(get64(in + 32))};
}
inline bool file_state_less(const FileState& a, const FileState& b) {
  return std::tie(a.device, a.inode, a.size, a.mtime_ns, a.ctime_ns) <
         std::tie(b.device, b.inode, b.size, b.mtime_ns, b.ctime_ns);
}

// The whole cache file, if it is a regular file of at most `max_bytes`; never follows a link or
// blocks on a pipe.
std::optional<std::string> read_cache_file(const std::string& path, std::size_t max_bytes);

// Makes `folder` and the folders above it that are missing, each private (0700).
bool make_private_folders(const std::string& folder);

}  // namespace tandrel::cache_bytes
