#pragma once
// Where a path first occurs in a list, through a hash table instead of a search per lookup: list
// files save and load a million paths. The table holds 8 bytes per slot (a hash tag and a
// position) and reads the texts from the list itself, so it adds little to the list's own size.
// Widget-free; one thread at a time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace tandrel {

// `List` is a random-access container of texts (std::vector<std::string> and the like); the
// index keeps a reference to it, and the texts at indexed positions must not change.
template <typename List>
class PathPositionIndex final {
 public:
  explicit PathPositionIndex(const List& list, std::size_t expected = 0) : list_(list) {
    std::size_t capacity = 16;
    while (capacity < expected * 2) capacity *= 2;
    slots_.assign(capacity, 0);
  }

  // Indexes the text at `position` unless an equal text is already indexed (the first position
  // then stays); false in that case.
  bool add(std::size_t position) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    const std::string_view key(list_[position]);
    const std::uint32_t tag = hash_of(key);
    for (std::size_t slot = tag & mask();; slot = (slot + 1) & mask()) {
      const std::uint64_t entry = slots_[slot];
      if (entry == 0) {
        slots_[slot] = make_entry(tag, position);
        ++count_;
        return true;
      }
      if (tag_of(entry) == tag && std::string_view(list_[position_of(entry)]) == key) return false;
    }
  }

  std::optional<std::size_t> find(std::string_view key) const {
    const std::uint32_t tag = hash_of(key);
    for (std::size_t slot = tag & mask();; slot = (slot + 1) & mask()) {
      const std::uint64_t entry = slots_[slot];
      if (entry == 0) return std::nullopt;
      if (tag_of(entry) == tag && std::string_view(list_[position_of(entry)]) == key) {
        return position_of(entry);
      }
    }
  }

 private:
  // A slot holds the low 32 bits of the hash and position + 1 (0 marks an empty slot).
  static std::uint64_t make_entry(std::uint32_t tag, std::size_t position) {
    return (std::uint64_t{tag} << 32) | (static_cast<std::uint64_t>(position) + 1);
  }
  static std::uint32_t tag_of(std::uint64_t entry) { return static_cast<std::uint32_t>(entry >> 32); }
  static std::size_t position_of(std::uint64_t entry) {
    return static_cast<std::size_t>((entry & 0xFFFFFFFFu) - 1);
  }
  static std::uint32_t hash_of(std::string_view key) {
    const std::size_t hash = std::hash<std::string_view>{}(key);
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
  }
  std::size_t mask() const { return slots_.size() - 1; }

  // Doubles the table; the tags give each entry's new slot without reading the texts again.
  void grow() {
    std::vector<std::uint64_t> old(slots_.size() * 2, 0);
    old.swap(slots_);
    for (const std::uint64_t entry : old) {
      if (entry == 0) continue;
      std::size_t slot = tag_of(entry) & mask();
      while (slots_[slot] != 0) slot = (slot + 1) & mask();
      slots_[slot] = entry;
    }
  }

  const List& list_;
  std::vector<std::uint64_t> slots_;
  std::size_t count_ = 0;
};

}  // namespace tandrel
