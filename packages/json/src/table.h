// A growable array of trivially copyable values, for the document's tables.
//
// Large tables live in mappings of their own: on Linux with transparent huge pages (filling a
// fresh table then costs few page faults) and grown with mremap (growing never copies). Small
// tables use malloc/realloc.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace json {

// Rounds a byte count up to what the allocation will really hold.
std::size_t table_round_bytes(std::size_t bytes);
// Moves an allocation of `old_bytes` (0: none) to one of `new_bytes` (0: free it), keeping the
// first min(old, new) bytes. Both counts come from table_round_bytes().
void* table_resize(void* p, std::size_t old_bytes, std::size_t new_bytes);

template <typename T>
class Table {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  Table() = default;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  Table(Table&& o) noexcept
      : data_(std::exchange(o.data_, nullptr)),
        size_(std::exchange(o.size_, 0)),
        capacity_(std::exchange(o.capacity_, 0)) {}
  Table& operator=(Table&& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(capacity_, o.capacity_);
    return *this;
  }
  ~Table() { table_resize(data_, capacity_ * sizeof(T), 0); }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  void push_back(const T& v) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = v;
  }
  void append(const T* p, std::size_t n) {
    if (n == 0) return;
    if (size_ + n > capacity_) grow(size_ + n);
    std::memcpy(static_cast<void*>(data_ + size_), p, n * sizeof(T));
    size_ += n;
  }
  // Room for `n` more values, written through the pointer answered; commit() then counts those
  // written (at most `n`). Growing in between invalidates the pointer.
  T* spare(std::size_t n) {
    reserve(size_ + n);
    return data_ + size_;
  }
  void commit(std::size_t n) { size_ += n; }
  void truncate(std::size_t n) { size_ = std::min(size_, n); }
  void reserve(std::size_t n) {
    if (n > capacity_) set_capacity(n);
  }
  void shrink_to_fit() {
    if (table_round_bytes(size_ * sizeof(T)) < capacity_ * sizeof(T)) set_capacity(size_);
  }

 private:
  void grow(std::size_t need) { set_capacity(std::max({need, 2 * capacity_, std::size_t{16}})); }
  void set_capacity(std::size_t n) {
    const std::size_t bytes = table_round_bytes(n * sizeof(T));
    data_ = static_cast<T*>(table_resize(data_, capacity_ * sizeof(T), bytes));
    capacity_ = bytes / sizeof(T);
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace json
