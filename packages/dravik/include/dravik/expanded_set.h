// ExpandedSet: the set of container ids whose children the tree shows. An open-addressing hash
// set of u32 with linear probing and backward-shift deletion; membership tests are the hot path
// of every tree page, so they stay branch-light and allocation-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace dravik {

class ExpandedSet {
 public:
  ExpandedSet() = default;
  ExpandedSet(std::initializer_list<std::uint32_t> ids);

  bool contains(std::uint32_t id) const;
  std::size_t count(std::uint32_t id) const { return contains(id) ? 1 : 0; }
  // True when the id was not in the set before.
  bool insert(std::uint32_t id);
  // True when the id was in the set.
  bool erase(std::uint32_t id);
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear();
  void reserve(std::size_t n);

  // Removes every id for which pred(id) is true; returns how many were removed.
  template <typename Pred>
  std::size_t erase_if(Pred pred) {
    std::vector<std::uint32_t> doomed;
    for (std::uint32_t id : *this) {
      if (pred(id)) doomed.push_back(id);
    }
    for (std::uint32_t id : doomed) erase(id);
    return doomed.size();
  }

  // Unordered iteration over the ids. Invalidated by insert, erase, clear and reserve.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::uint32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::uint32_t*;
    using reference = std::uint32_t;

    const_iterator() = default;
    std::uint32_t operator*() const;
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.set_ == b.set_ && a.pos_ == b.pos_;
    }

   private:
    friend class ExpandedSet;
    const_iterator(const ExpandedSet* set, std::size_t pos);
    void settle();
    const ExpandedSet* set_ = nullptr;
    // Slot index; slots_.size() stands for the extra kEmpty member, one past it for the end.
    std::size_t pos_ = 0;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, slots_.size() + 1); }

  friend bool operator==(const ExpandedSet& a, const ExpandedSet& b);

 private:
  // Marks a free slot; the id kEmpty itself is kept in has_empty_id_.
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  std::size_t slot_of(std::uint32_t id) const;
  void grow();

  std::vector<std::uint32_t> slots_;  // size is 0 or a power of two
  std::size_t size_ = 0;
  bool has_empty_id_ = false;
};

template <typename Pred>
std::size_t erase_if(ExpandedSet& set, Pred pred) {
  return set.erase_if(pred);
}

}  // namespace dravik
