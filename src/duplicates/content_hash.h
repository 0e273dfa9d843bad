#pragma once
// Reading a file for the duplicate check: a fast hash of its first and last few KiB, which only
// narrows the candidates, and a SHA-256 of all its bytes, which proves identity. Every read
// checks that the file is still what was listed (same inode, size and times) before and after,
// keeps within the file's own size and a time allowance, and stops at the stop flag.
// Any thread; each call opens, reads and closes one file.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "duplicates/file_group.h"

namespace tandrel {

using ContentDigest = std::array<unsigned char, 32>;  // SHA-256

// Bytes read from each end for the first, narrowing hash. Files up to twice this are read whole
// at once instead.
inline constexpr std::uint64_t HEAD_TAIL_BYTES = 4096;

using FastHashFunction = std::uint64_t (*)(const void* data, std::size_t size);
// Replaces the fast hash (tests force two different files to share it); nullptr puts xxHash back.
void set_fast_hash_for_tests(FastHashFunction function);

enum class ReadOutcome { Done, Unreadable, Changed, TooSlow, Stopped };

struct ContentRead {
  ReadOutcome outcome = ReadOutcome::Unreadable;
  std::string reason;  // Japanese, when not Done
  std::uint64_t head_tail = 0;
  ContentDigest digest{};
  std::uint64_t bytes_read = 0;
};

// `expected` is the identity the file had when it was listed.
ContentRead read_head_tail(const std::string& path, const FileState& expected,
                           const std::atomic<bool>* stop);
ContentRead read_whole(const std::string& path, const FileState& expected,
                       const std::atomic<bool>* stop);

// The time a read of `size` bytes may take before the file is given up as too slow (a hung
// mount): generous, since only a stuck device comes near it.
double read_allowance_seconds(std::uint64_t size);

}  // namespace tandrel
