#pragma once
// The byte framing that the caches between runs share (the duplicate hashes, the picture
// fingerprints): little-endian fields, reading a cache file without trusting what stands at its
// name, and making its private folders. Widget-free; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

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

// The whole cache file, if it is a regular file of at most `max_bytes`; never follows a link or
// blocks on a pipe.
std::optional<std::string> read_cache_file(const std::string& path, std::size_t max_bytes);

// Makes `folder` and the folders above it that are missing, each private (0700).
bool make_private_folders(const std::string& folder);

}  // namespace tandrel::cache_bytes
