#ifndef VYN_NETWORK_IDINDEX_H
#define VYN_NETWORK_IDINDEX_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <string_view>
#include <vector>

// The network's identifier index: a multiset of (hash of an identifier,
// handle) pairs in one open-addressed table (linear probing, at most half
// full), so that a lookup touches one or two cache lines where a node-based
// hash map touches four or five. It keeps no identifier text: a hash answers
// candidates, which the network checks against its nodes' identifiers.
// Insert and Reserve may throw std::bad_alloc (the table is then unchanged);
// nothing else allocates. Add, Remove and Prepare are the forms that never
// throw: running out of memory gives the index up (IsComplete false, the
// table emptied) until Restart, and lookups must then scan.
class VYN_idIndex {
 public:
  static std::uint64_t Hash(const char* id) {
    return static_cast<std::uint64_t>(std::hash<std::string_view>{}(std::string_view(id)));
  }

  // Empties the index and gives its memory back.
  void Clear() {
    std::vector<Slot>().swap(slots);
    live = 0;
    used = 0;
  }

  // Whether every pair added since the last Restart is held.
  bool IsComplete() const { return complete; }
  // Empties the index; it is complete again.
  void Restart() {
    Clear();
    complete = true;
  }
  // Adds (Hash(id), handle) while the index is complete.
  void Add(const char* id, int handle) noexcept {
    if (!complete) return;
    try {
      Insert(Hash(id), handle);
    } catch (const std::bad_alloc&) {
      GiveUp();
    }
  }
  // Drops (Hash(id), handle) while the index is complete.
  void Remove(const char* id, int handle) {
    if (complete) Erase(Hash(id), handle);
  }
  // Room for n pairs while the index is complete.
  void Prepare(std::size_t n) noexcept {
    if (!complete) return;
    try {
      Reserve(n);
    } catch (const std::bad_alloc&) {
      GiveUp();
    }
  }

  // Room for n pairs without growing.
  void Reserve(std::size_t n) {
    if (TableSizeFor(n) > slots.size()) Rehash(TableSizeFor(n));
  }

  void Insert(std::uint64_t hash, int handle) {
    if ((used + 1) * 2 > slots.size()) Rehash(TableSizeFor(live + 1));
    const std::size_t mask = slots.size() - 1;
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    while (slots[i].handle >= 0) i = (i + 1) & mask;
    if (slots[i].handle == kEmpty) used++;
    slots[i] = Slot{hash, handle};
    live++;
  }

  // Drops one pair (hash, handle); false when there is none.
  bool Erase(std::uint64_t hash, int handle) {
    if (slots.empty()) return false;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(hash) & mask; slots[i].handle != kEmpty; i = (i + 1) & mask) {
      if (slots[i].handle == handle && slots[i].hash == hash) {
        slots[i].handle = kGone;
        live--;
        return true;
      }
    }
    return false;
  }

  // Calls visit(handle) for every pair with this hash.
  template <class Visit>
  void ForEach(std::uint64_t hash, Visit visit) const {
    if (slots.empty()) return;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(hash) & mask; slots[i].handle != kEmpty; i = (i + 1) & mask) {
      if (slots[i].handle >= 0 && slots[i].hash == hash) visit(slots[i].handle);
    }
  }

 private:
  void GiveUp() {
    Clear();
    complete = false;
  }

  static constexpr int kEmpty = -1;  // never used: ends a probe
  static constexpr int kGone = -2;   // erased: a probe passes over it

  struct Slot {
    std::uint64_t hash = 0;
    int handle = kEmpty;
  };

  // A power of two at least four times n (and 16), so that n pairs fill at
  // most a quarter of it right after a rehash.
  static std::size_t TableSizeFor(std::size_t n) {
    std::size_t size = 16;
    while (size < n * 4) size *= 2;
    return size;
  }

  void Rehash(std::size_t size) {
    std::vector<Slot> table(size);
    const std::size_t mask = size - 1;
    for (const Slot& s : slots) {
      if (s.handle < 0) continue;
      std::size_t i = static_cast<std::size_t>(s.hash) & mask;
      while (table[i].handle != kEmpty) i = (i + 1) & mask;
      table[i] = s;
    }
    slots.swap(table);
    used = live;
  }

  std::vector<Slot> slots;  // empty, or a power of two in size
  std::size_t live = 0;     // pairs held
  std::size_t used = 0;     // slots not empty: pairs and erased ones
  bool complete = true;     // false once an Add or Prepare ran out of memory
};

#endif  // VYN_NETWORK_IDINDEX_H
