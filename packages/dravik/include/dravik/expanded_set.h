// ExpandedSet: the set of container ids whose children the tree shows. Membership tests are the
// hot path of every tree page (one per visible container, in id order), so ids below kDenseLimit
// live in a bitset indexed by id: a test is one bit, and a walk in id order reads it sequentially.
// The bitset grows to the largest such id inserted; node ids stay below the node count, so it
// costs at most one bit per node. Larger ids go to an open-addressing hash set of u32 (linear
// probing, backward-shift deletion), which a document of that many nodes rarely needs.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace dravik {

class ExpandedSet {
 public:
  // Ids below this bound are kept in the bitset (at most 32 MiB of it).
  static constexpr std::uint32_t kDenseLimit = 1u << 28;

  ExpandedSet() = default;
  ExpandedSet(std::initializer_list<std::uint32_t> ids);

  bool contains(std::uint32_t id) const {
    if (id < kDenseLimit) {
      const std::size_t word = id >> 6;
      return word < words_.size() && ((words_[word] >> (id & 63)) & 1) != 0;
    }
    return sparse_contains(id);
  }
  std::size_t count(std::uint32_t id) const { return contains(id) ? 1 : 0; }
  // True when the id was not in the set before.
  bool insert(std::uint32_t id) {
    if (id >= kDenseLimit) return insert_slow(id);
    const std::size_t word = id >> 6;
    const std::uint64_t bit = std::uint64_t{1} << (id & 63);
    if (word >= words_.size() || (words_[word] & bit) != 0) return insert_slow(id);
    words_[word] |= bit;
    ++size_;
    return true;
  }
  // True when the id was in the set.
  bool erase(std::uint32_t id);
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear();
  // Room for n ids without growing, for ids below n (the usual case: ids are node ids).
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

  // Calls f(id) for every id, in decreasing order.
  template <typename F>
  void for_each_descending(F f) const {
    if (sparse_size_ > 0 || has_empty_id_) {
      std::vector<std::uint32_t> ids;
      ids.reserve(sparse_size_ + 1);
      for (std::uint32_t id : slots_) {
        if (id != kEmpty) ids.push_back(id);
      }
      if (has_empty_id_) ids.push_back(kEmpty);
      std::sort(ids.begin(), ids.end(), std::greater<>());
      for (std::uint32_t id : ids) f(id);
    }
    for (std::size_t w = words_.size(); w-- > 0;) {
      for (std::uint64_t word = words_[w]; word != 0;) {
        const int bit = 63 - std::countl_zero(word);
        f(static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(bit)));
        word &= ~(std::uint64_t{1} << bit);
      }
    }
  }

  // Iteration over the ids: those of the bitset in increasing order, then the others unordered.
  // Invalidated by insert, erase, clear and reserve.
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
    // Positions run over the bits of words_, then the slots of slots_, then the extra kEmpty
    // member; one past that is the end.
    std::size_t pos_ = 0;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, end_pos()); }

  friend bool operator==(const ExpandedSet& a, const ExpandedSet& b);

 private:
  // Marks a free slot; the id kEmpty itself is kept in has_empty_id_.
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  bool insert_slow(std::uint32_t id);
  bool sparse_contains(std::uint32_t id) const;
  bool sparse_insert(std::uint32_t id);
  bool sparse_erase(std::uint32_t id);
  std::size_t slot_of(std::uint32_t id) const;
  void rehash(std::size_t slot_count);
  std::size_t end_pos() const { return words_.size() * 64 + slots_.size() + 1; }

  std::vector<std::uint64_t> words_;  // bit (id & 63) of words_[id >> 6] for ids < kDenseLimit
  std::vector<std::uint32_t> slots_;  // size is 0 or a power of two
  std::size_t size_ = 0;              // members in all
  std::size_t sparse_size_ = 0;       // members in slots_
  bool has_empty_id_ = false;
};

template <typename Pred>
std::size_t erase_if(ExpandedSet& set, Pred pred) {
  return set.erase_if(pred);
}

}  // namespace dravik
