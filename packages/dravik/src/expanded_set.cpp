#include "dravik/expanded_set.h"

#include <algorithm>
#include <bit>

namespace dravik {
namespace {

// Fibonacci hashing spreads consecutive ids (the common case) over the table.
inline std::size_t home_slot(std::uint32_t id, std::size_t mask) {
  return static_cast<std::size_t>((static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ull) >> 32) &
         mask;
}

}  // namespace

ExpandedSet::ExpandedSet(std::initializer_list<std::uint32_t> ids) {
  reserve(ids.size());
  for (std::uint32_t id : ids) insert(id);
}

std::size_t ExpandedSet::slot_of(std::uint32_t id) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = home_slot(id, mask);
  while (slots_[i] != id && slots_[i] != kEmpty) i = (i + 1) & mask;
  return i;
}

bool ExpandedSet::contains(std::uint32_t id) const {
  if (id == kEmpty) return has_empty_id_;
  if (slots_.empty()) return false;
  return slots_[slot_of(id)] == id;
}

bool ExpandedSet::insert(std::uint32_t id) {
  if (id == kEmpty) {
    if (has_empty_id_) return false;
    has_empty_id_ = true;
    ++size_;
    return true;
  }
  // Keep the load at or below one half so probe runs stay short.
  if ((size_ + 1) * 2 > slots_.size()) grow();
  const std::size_t i = slot_of(id);
  if (slots_[i] == id) return false;
  slots_[i] = id;
  ++size_;
  return true;
}

bool ExpandedSet::erase(std::uint32_t id) {
  if (id == kEmpty) {
    if (!has_empty_id_) return false;
    has_empty_id_ = false;
    --size_;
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
    const bool home_in_range = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (!home_in_range) {
      slots_[hole] = slots_[j];
      hole = j;
    }
  }
  slots_[hole] = kEmpty;
  --size_;
  return true;
}

void ExpandedSet::clear() {
  std::fill(slots_.begin(), slots_.end(), kEmpty);
  size_ = 0;
  has_empty_id_ = false;
}

void ExpandedSet::reserve(std::size_t n) {
  const std::size_t want = std::bit_ceil(std::max<std::size_t>(16, n * 2));
  if (want <= slots_.size()) return;
  std::vector<std::uint32_t> old = std::move(slots_);
  slots_.assign(want, kEmpty);
  const std::size_t mask = want - 1;
  for (std::uint32_t id : old) {
    if (id == kEmpty) continue;
    std::size_t i = home_slot(id, mask);
    while (slots_[i] != kEmpty) i = (i + 1) & mask;
    slots_[i] = id;
  }
}

void ExpandedSet::grow() {
  reserve(std::max<std::size_t>(size_ + 1, slots_.size()));
}

ExpandedSet::const_iterator::const_iterator(const ExpandedSet* set, std::size_t pos)
    : set_(set), pos_(pos) {
  settle();
}

void ExpandedSet::const_iterator::settle() {
  const std::size_t n = set_->slots_.size();
  while (pos_ < n && set_->slots_[pos_] == kEmpty) ++pos_;
  if (pos_ == n && !set_->has_empty_id_) ++pos_;
}

std::uint32_t ExpandedSet::const_iterator::operator*() const {
  return pos_ < set_->slots_.size() ? set_->slots_[pos_] : kEmpty;
}

ExpandedSet::const_iterator& ExpandedSet::const_iterator::operator++() {
  ++pos_;
  if (pos_ <= set_->slots_.size()) settle();
  return *this;
}

bool operator==(const ExpandedSet& a, const ExpandedSet& b) {
  if (a.size() != b.size()) return false;
  return std::all_of(a.begin(), a.end(), [&b](std::uint32_t id) { return b.contains(id); });
}

}  // namespace dravik
