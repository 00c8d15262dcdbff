// A growable table whose elements never move: the first block lives on the heap like a vector,
// the rest in whole huge-page mappings. Growing copies nothing past the first block, and a large
// result faults in its memory 2 MiB at a time instead of 4 KiB at a time (the page faults of a
// fresh allocation would otherwise cost more than filling it).
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace jsonpath::detail {

// `bytes` of fresh memory aligned to, and a multiple of, 2 MiB, with huge pages asked for (a
// hint); throws std::bad_alloc.
void* map_block(std::size_t bytes);
void unmap_block(void* p, std::size_t bytes);

template <class T>
class BlockTable {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  BlockTable() = default;
  BlockTable(const BlockTable&) = delete;
  BlockTable& operator=(const BlockTable&) = delete;

  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return i < kBlock ? first_[i] : at(i); }
  const T& operator[](std::size_t i) const {
    return i < kBlock ? first_[i] : const_cast<BlockTable*>(this)->at(i);
  }
  void push_back(const T& v) {
    if (size_ < kBlock) {
      first_.push_back(v);
    } else {
      const std::size_t k = size_ - kBlock;
      if ((k & kMask) == 0) blocks_.emplace_back(static_cast<T*>(map_block(kBlockBytes)));
      ::new (static_cast<void*>(blocks_.back().get() + (k & kMask))) T(v);
    }
    ++size_;
  }

 private:
  static constexpr unsigned kShift = 16;
  static constexpr std::size_t kBlock = std::size_t{1} << kShift;
  static constexpr std::size_t kMask = kBlock - 1;
  static constexpr std::size_t kHuge = std::size_t{2} << 20;
  static constexpr std::size_t kBlockBytes = (kBlock * sizeof(T) + kHuge - 1) / kHuge * kHuge;
  struct Unmap {
    void operator()(T* p) const { unmap_block(p, kBlockBytes); }
  };

  T& at(std::size_t i) {
    const std::size_t k = i - kBlock;
    return blocks_[k >> kShift].get()[k & kMask];
  }

  std::vector<T> first_;
  std::vector<std::unique_ptr<T, Unmap>> blocks_;
  std::size_t size_ = 0;
};

}  // namespace jsonpath::detail
