#pragma once
// A byte string that keeps up to 22 bytes inline (a date, a size figure) and only longer texts on
// the heap: a million result rows would otherwise pay 32 bytes plus a heap block per field.
// Widget-free; a value type like std::string.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tandrel {

class CompactText {
 public:
  CompactText() { inline_size_ = 0; }
  CompactText(std::string_view text) { assign(text); }  // NOLINT: converts like a string
  CompactText(const CompactText& other) { assign(other.view()); }
  CompactText(CompactText&& other) noexcept { take(other); }
  CompactText& operator=(const CompactText& other) {
    if (this != &other) {
      const std::string copy(other.view());
      release();
      assign(copy);
    }
    return *this;
  }
  CompactText& operator=(CompactText&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~CompactText() { release(); }

  std::string_view view() const {
    if (inline_size_ != HEAP) return {inline_, inline_size_};
    std::string* heap = nullptr;
    std::memcpy(&heap, inline_, sizeof heap);
    return *heap;
  }
  operator std::string_view() const { return view(); }  // NOLINT
  bool operator==(std::string_view other) const { return view() == other; }

 private:
  static constexpr std::uint8_t CAPACITY = 22;
  static constexpr std::uint8_t HEAP = 0xFF;

  void assign(std::string_view text) {
    if (text.size() <= CAPACITY) {
      std::memcpy(inline_, text.data(), text.size());
      inline_size_ = static_cast<std::uint8_t>(text.size());
    } else {
      auto* heap = new std::string(text);
      std::memcpy(inline_, &heap, sizeof heap);
      inline_size_ = HEAP;
    }
  }
  // Steals the inline bytes or the heap pointer; `other` becomes empty.
  void take(CompactText& other) {
    std::memcpy(inline_, other.inline_, sizeof inline_);
    inline_size_ = other.inline_size_;
    other.inline_size_ = 0;
  }
  void release() {
    if (inline_size_ != HEAP) return;
    std::string* heap = nullptr;
    std::memcpy(&heap, inline_, sizeof heap);
    delete heap;
    inline_size_ = 0;
  }

  char inline_[CAPACITY + 1];
  std::uint8_t inline_size_;
};

}  // namespace tandrel
