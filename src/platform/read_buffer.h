#pragma once
// A growable byte buffer for reading a whole large file: an anonymous mapping rather than a
// std::string, so that it is never zero-filled and, on Linux, may be backed by huge pages. Reading
// a 100 MB list file then costs a few hundred page faults instead of some 25,000. One owner, any
// thread.

#include <cstddef>

namespace tandrel {

class ReadBuffer final {
 public:
  ReadBuffer() = default;
  ~ReadBuffer();
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;

  // Room for at least `capacity` bytes, keeping the bytes held so far; false when the memory
  // cannot be had (the buffer is then unchanged).
  bool reserve(std::size_t capacity);

  // Gives the memory past the first `size` bytes back to the system (whole pages); the bytes
  // kept stay where they are.
  void shrink_to(std::size_t size);

  char* data() { return data_; }
  const char* data() const { return data_; }
  std::size_t capacity() const { return capacity_; }

 private:
  char* data_ = nullptr;
  std::size_t capacity_ = 0;
};

}  // namespace tandrel
