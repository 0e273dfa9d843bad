/*
 * Holds bytes in a private anonymous mapping. Growing maps a larger region, copies the old bytes
 * over and unmaps the old region. Shrinking unmaps whole pages off the end, and the destructor
 * unmaps what is left.
 */
#include "platform/read_buffer.h"

#include <sys/mman.h>

#include <unistd.h>

#include <cstring>

namespace tandrel {

ReadBuffer::~ReadBuffer() {
  if (data_) ::munmap(data_, capacity_);
}

bool ReadBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  void* memory = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return false;
#if defined(MADV_HUGEPAGE)
  // Advice only: a system without transparent huge pages ignores it.
  ::madvise(memory, capacity, MADV_HUGEPAGE);
#endif
  if (data_) {
    std::memcpy(memory, data_, capacity_);
    ::munmap(data_, capacity_);
  }
  data_ = static_cast<char*>(memory);
  capacity_ = capacity;
  return true;
}

void ReadBuffer::shrink_to(std::size_t size) {
  if (!data_ || size >= capacity_) return;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Rounds up to whole pages. With 4096-byte pages, size 5000 keeps 8192 bytes, and size 0
  // releases the whole mapping and leaves data_ null.
  const std::size_t kept = size == 0 ? 0 : (size + page - 1) / page * page;
  if (kept >= capacity_) return;
  ::munmap(data_ + kept, capacity_ - kept);
  if (kept == 0) data_ = nullptr;
  capacity_ = kept;
}

}  // namespace tandrel
