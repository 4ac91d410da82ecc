#ifndef VYN_NETWORK_HANDLEMAP_H
#define VYN_NETWORK_HANDLEMAP_H

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

// A map from node handles (ints, not negative) to ints for the derivations
// of forced outcomes, which enter and look up a node or two per step: open
// addressing in one array, so that no entry allocates, and its storage is
// kept by clear(). The entries come in no particular order. Inserting may
// move every entry (iterators then go stale); erasing leaves the others in
// place.
class VYN_handleMap {
 public:
  using value_type = std::pair<int, int>;

  template <class Slot>
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = VYN_handleMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = Slot*;
    using reference = Slot&;

    Iterator(Slot* at, Slot* stop) : slot(at), end(stop) { Skip(); }
    reference operator*() const { return *slot; }
    pointer operator->() const { return slot; }
    Iterator& operator++() {
      ++slot;
      Skip();
      return *this;
    }
    bool operator==(const Iterator& other) const { return slot == other.slot; }
    bool operator!=(const Iterator& other) const { return slot != other.slot; }

   private:
    void Skip() {
      while (slot != end && slot->first < 0) ++slot;
    }
    Slot* slot;
    Slot* end;
  };
  using iterator = Iterator<value_type>;
  using const_iterator = Iterator<const value_type>;

  iterator begin() { return iterator(Data(), Data() + slots.size()); }
  iterator end() { return iterator(Data() + slots.size(), Data() + slots.size()); }
  const_iterator begin() const { return const_iterator(Data(), Data() + slots.size()); }
  const_iterator end() const { return const_iterator(Data() + slots.size(), Data() + slots.size()); }

  std::size_t size() const { return live; }
  bool empty() const { return live == 0; }
  void clear() {
    if (filled == 0) return;
    for (value_type& s : slots) s.first = kEmpty;
    live = 0;
    filled = 0;
  }

  iterator find(int key) {
    const std::size_t at = Find(key);
    return at == kNone ? end() : iterator(Data() + at, Data() + slots.size());
  }
  const_iterator find(int key) const {
    const std::size_t at = Find(key);
    return at == kNone ? end() : const_iterator(Data() + at, Data() + slots.size());
  }
  std::size_t count(int key) const { return Find(key) == kNone ? 0 : 1; }

  // Room for n entries without growing.
  void reserve(std::size_t n) {
    std::size_t room = slots.empty() ? 16 : slots.size();
    while (room * 3 < (n + 1) * 4) room *= 2;
    if (room > slots.size()) Rehash(room);
  }

  // The value of key, 0 for a key entered here.
  int& operator[](int key) {
    std::size_t at = Find(key);
    if (at != kNone) return slots[at].second;
    if ((filled + 1) * 4 > slots.size() * 3) Grow();
    at = Slot(key);
    for (;;) {
      if (slots[at].first < 0) break;
      at = (at + 1) & (slots.size() - 1);
    }
    // The probe's first free slot (empty, or one whose entry went) takes
    // it: Find met the key nowhere along the probe.
    if (slots[at].first == kEmpty) ++filled;
    slots[at] = value_type(key, 0);
    ++live;
    return slots[at].second;
  }
  // Whether key was entered (and is no more).
  std::size_t erase(int key) {
    const std::size_t at = Find(key);
    if (at == kNone) return 0;
    slots[at].first = kErased;
    --live;
    return 1;
  }

 private:
  static constexpr int kEmpty = -1;
  static constexpr int kErased = -2;
  static constexpr std::size_t kNone = ~static_cast<std::size_t>(0);

  value_type* Data() { return slots.data(); }
  const value_type* Data() const { return slots.data(); }

  std::size_t Slot(int key) const {
    return (static_cast<std::uint32_t>(key) * 2654435761u) & (slots.size() - 1);
  }
  std::size_t Find(int key) const {
    if (slots.empty() || key < 0) return kNone;
    for (std::size_t at = Slot(key);; at = (at + 1) & (slots.size() - 1)) {
      if (slots[at].first == key) return at;
      if (slots[at].first == kEmpty) return kNone;
    }
  }
  // Twice the room (the same room when erased entries fill it), the live
  // entries entered again.
  void Grow() {
    std::size_t room = slots.empty() ? 16 : slots.size();
    while (live * 2 >= room) room *= 2;
    Rehash(room);
  }
  void Rehash(std::size_t room) {
    std::vector<value_type> old(room, value_type(kEmpty, 0));
    old.swap(slots);
    live = 0;
    filled = 0;
    for (const value_type& s : old) {
      if (s.first < 0) continue;
      std::size_t at = Slot(s.first);
      while (slots[at].first != kEmpty) at = (at + 1) & (slots.size() - 1);
      slots[at] = s;
      ++live;
      ++filled;
    }
  }

  std::vector<value_type> slots;
  std::size_t live = 0;    // entries
  std::size_t filled = 0;  // entries and erased ones: what ends a probe
};

// A set of node handles on a VYN_handleMap.
class VYN_handleSet {
 public:
  // Whether h was not in the set before.
  bool insert(int h) {
    const std::size_t before = map.size();
    map[h];
    return map.size() != before;
  }
  std::size_t count(int h) const { return map.count(h); }
  void reserve(std::size_t n) { map.reserve(n); }
  std::size_t size() const { return map.size(); }
  bool empty() const { return map.empty(); }
  void clear() { map.clear(); }

 private:
  VYN_handleMap map;
};

#endif
