// The expanded set: a bitset for ids below kDenseLimit, an open-addressing hash set above.
#include "dravik/expanded_set.h"

#include <algorithm>
#include <bit>

namespace dravik {
namespace {

// Fibonacci hashing spreads consecutive ids over the table.
inline std::size_t home_slot(std::uint32_t id, std::size_t mask) {
  // Multiplies by the 64-bit Fibonacci constant and keeps bits from 32 up; `mask` is the table
  // size minus one, so the table size must be a power of two.
  return static_cast<std::size_t>((static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ull) >> 32) &
         mask;
}

}  // namespace

ExpandedSet::ExpandedSet(std::initializer_list<std::uint32_t> ids) {
  for (std::uint32_t id : ids) insert(id);
}

// Ids at or above kDenseLimit go to the hash table, others to the bitset; `size_` counts members
// of both, plus the flag for kEmpty.
bool ExpandedSet::insert_slow(std::uint32_t id) {
  if (id >= kDenseLimit) {
    if (!sparse_insert(id)) return false;
    ++size_;
    return true;
  }
  // Id 130 lands in word 2 (130 >> 6), at bit 2 (130 & 63).
  const std::size_t word = id >> 6;
  // resize grows the capacity geometrically, so ascending inserts stay amortised O(1).
  if (word >= words_.size()) words_.resize(word + 1, 0);
  const std::uint64_t bit = std::uint64_t{1} << (id & 63);
  if ((words_[word] & bit) != 0) return false;
  words_[word] |= bit;
  ++size_;
  return true;
}

bool ExpandedSet::erase(std::uint32_t id) {
  if (id >= kDenseLimit) {
    if (!sparse_erase(id)) return false;
    --size_;
    return true;
  }
  const std::size_t word = id >> 6;
  const std::uint64_t bit = std::uint64_t{1} << (id & 63);
  if (word >= words_.size() || (words_[word] & bit) == 0) return false;
  words_[word] &= ~bit;
  --size_;
  return true;
}

void ExpandedSet::clear() {
  words_.clear();
  // The slot table keeps its size and is only emptied, so its size stays a power of two for
  // slot_of and home_slot.
  std::fill(slots_.begin(), slots_.end(), kEmpty);
  size_ = 0;
  sparse_size_ = 0;
  has_empty_id_ = false;
}

void ExpandedSet::reserve(std::size_t n) {
  // Only bitset words are reserved, capped at the words that cover kDenseLimit; the hash table is
  // not presized.
  words_.reserve(std::min<std::size_t>(n, kDenseLimit) / 64 + 1);
}

// ---- ids at or above kDenseLimit ------------------------------------------------------------

std::size_t ExpandedSet::slot_of(std::uint32_t id) const {
  // Needs a non-empty table with at least one kEmpty slot, which the half-load rule guarantees;
  // the result is the slot holding `id` or the empty slot where it would go.
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = home_slot(id, mask);
  while (slots_[i] != id && slots_[i] != kEmpty) i = (i + 1) & mask;
  return i;
}

bool ExpandedSet::sparse_contains(std::uint32_t id) const {
  // kEmpty marks free slots and cannot be stored in one, so that id is tracked by a flag instead.
  if (id == kEmpty) return has_empty_id_;
  if (slots_.empty()) return false;
  return slots_[slot_of(id)] == id;
}

bool ExpandedSet::sparse_insert(std::uint32_t id) {
  if (id == kEmpty) {
    if (has_empty_id_) return false;
    has_empty_id_ = true;
    return true;
  }
  // Keep the load at or below one half so probe runs stay short.
  if ((sparse_size_ + 1) * 2 > slots_.size()) {
    // With 8 ids in 16 slots, the 9th insert checks 18 > 16 and rehashes to bit_ceil(18) = 32
    // slots; the smallest table has 16.
    rehash(std::bit_ceil(std::max<std::size_t>(16, (sparse_size_ + 1) * 2)));
  }
  const std::size_t i = slot_of(id);
  if (slots_[i] == id) return false;
  slots_[i] = id;
  ++sparse_size_;
  return true;
}

bool ExpandedSet::sparse_erase(std::uint32_t id) {
  if (id == kEmpty) {
    if (!has_empty_id_) return false;
    has_empty_id_ = false;
    return true;
  }
  if (slots_.empty()) return false;
  const std::size_t mask = slots_.size() - 1;
  std::size_t hole = slot_of(id);
  if (slots_[hole] != id) return false;
  // Backward-shift deletion: pull later members of the probe run into the hole when their home
  // slot does not lie cyclically in (hole, j].
  for (std::size_t j = (hole + 1) & mask; slots_[j] != kEmpty; j = (j + 1) & mask) {
    const std::size_t home = home_slot(slots_[j], mask);
    // For example, with hole 5 and j 7, an entry whose home is 6 or 7 stays put, but one with home
    // 4 moves into the hole; when j has wrapped below hole, the range wraps too.
    const bool home_in_range = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (!home_in_range) {
      slots_[hole] = slots_[j];
      hole = j;
    }
  }
  // The last position the shifting reached becomes free, which keeps every remaining probe run
  // unbroken.
  slots_[hole] = kEmpty;
  --sparse_size_;
  return true;
}

// Reinserts every stored id by linear probing from its new home; `slot_count` must be a power of
// two.
void ExpandedSet::rehash(std::size_t slot_count) {
  std::vector<std::uint32_t> old = std::move(slots_);
  slots_.assign(slot_count, kEmpty);
  const std::size_t mask = slot_count - 1;
  for (std::uint32_t id : old) {
    if (id == kEmpty) continue;
    std::size_t i = home_slot(id, mask);
    while (slots_[i] != kEmpty) i = (i + 1) & mask;
    slots_[i] = id;
  }
}

// ---- iteration ------------------------------------------------------------------------------

ExpandedSet::const_iterator::const_iterator(const ExpandedSet* set, std::size_t pos)
    : set_(set), pos_(pos) {
  // Positions below words_.size() * 64 are bitset ids, the next slots_.size() positions are hash
  // slots, and the one right after them stands for the kEmpty id.
  if (pos_ < set_->end_pos()) settle();
}

void ExpandedSet::const_iterator::settle() {
  const std::vector<std::uint64_t>& words = set_->words_;
  const std::size_t bits = words.size() * 64;
  if (pos_ < bits) {
    std::size_t w = pos_ >> 6;
    // Clears the bits below `pos_` so the search starts at `pos_` itself.
    std::uint64_t word = words[w] & (~std::uint64_t{0} << (pos_ & 63));
    while (word == 0 && ++w < words.size()) word = words[w];
    if (w < words.size()) {
      pos_ = w * 64 + static_cast<std::size_t>(std::countr_zero(word));
      return;
    }
    // No bit is left in the bitset, so the search moves on to the first hash slot.
    pos_ = bits;
  }
  const std::size_t slots_end = bits + set_->slots_.size();
  while (pos_ < slots_end && set_->slots_[pos_ - bits] == kEmpty) ++pos_;
  // Without a kEmpty member, the kEmpty position is stepped over as well.
  if (pos_ == slots_end && !set_->has_empty_id_) ++pos_;
}

std::uint32_t ExpandedSet::const_iterator::operator*() const {
  const std::size_t bits = set_->words_.size() * 64;
  if (pos_ < bits) return static_cast<std::uint32_t>(pos_);
  if (pos_ - bits < set_->slots_.size()) return set_->slots_[pos_ - bits];
  // The position just past the slots stands for the kEmpty id itself.
  return kEmpty;
}

ExpandedSet::const_iterator& ExpandedSet::const_iterator::operator++() {
  ++pos_;
  if (pos_ < set_->end_pos()) settle();
  return *this;
}

bool operator==(const ExpandedSet& a, const ExpandedSet& b) {
  if (a.size() != b.size()) return false;
  // Equal sizes plus every member of `a` being in `b` proves the sets equal, whatever order the
  // members are stored in.
  return std::all_of(a.begin(), a.end(), [&b](std::uint32_t id) { return b.contains(id); });
}

}  // namespace dravik
