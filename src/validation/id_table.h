// The distinct ids of a collection's elements, each at the place it was added in: an
// open-addressing table of places, so that tens of thousands of ids cost no allocation each. It
// holds views: the ids' bytes must stay while the table holds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace qelvo::validation {

class IdTable {
 public:
  // Empties the table, with room for `expected` ids (more may come).
  void clear(std::size_t expected) {
    ids_.clear();
    ids_.reserve(expected);
    std::size_t slots = 16;
    while (slots < expected * 2) slots *= 2;
    slots_.assign(slots, 0);
  }

  // Adds `id` at the next place; false, and nothing added, when it was added before.
  bool insert(std::string_view id) {
    if (slots_.empty()) clear(0);
    const std::size_t hash = std::hash<std::string_view>{}(id);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = hash & mask;; s = (s + 1) & mask) {
      if (slots_[s] == 0) {
        ids_.push_back({hash, id});
        slots_[s] = static_cast<std::uint32_t>(ids_.size());
        if (ids_.size() * 2 > slots_.size()) grow();
        return true;
      }
      const Id& seen = ids_[slots_[s] - 1];
      if (seen.hash == hash && seen.text == id) return false;
    }
  }

  // The place `id` was added at.
  std::optional<std::size_t> find(std::string_view id) const {
    if (slots_.empty()) return std::nullopt;
    const std::size_t hash = std::hash<std::string_view>{}(id);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = hash & mask; slots_[s] != 0; s = (s + 1) & mask) {
      const Id& seen = ids_[slots_[s] - 1];
      if (seen.hash == hash && seen.text == id) return slots_[s] - 1;
    }
    return std::nullopt;
  }

  // The id added at `place`.
  std::string_view id(std::size_t place) const { return ids_[place].text; }

 private:
  struct Id {
    std::size_t hash;
    std::string_view text;
  };

  void grow() {
    slots_.assign(slots_.size() * 2, 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = 0; i < ids_.size(); ++i) {
      std::size_t s = ids_[i].hash & mask;
      while (slots_[s] != 0) s = (s + 1) & mask;
      slots_[s] = static_cast<std::uint32_t>(i + 1);
    }
  }

  std::vector<Id> ids_;               // by place
  std::vector<std::uint32_t> slots_;  // a place plus one; 0 is free
};

}  // namespace qelvo::validation
