// The allocator of the scanner's node table. The table is reserved once, at an upper bound
// derived from the input's length, so that it never grows (growing copies the whole table);
// only the pages it fills become resident. Reservations below 4 GiB come from the heap, where
// a long-running process reuses warm pages; larger ones are mapped without reserving swap, since
// the kernel's overcommit heuristic may refuse a single heap request larger than the machine's
// memory though almost all of it is never touched.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace dravik {

namespace detail {
inline constexpr std::size_t kMappedTableBytes = std::size_t{1} << 32;
void* map_table(std::size_t bytes);  // throws std::bad_alloc when the mapping fails
void unmap_table(void* data, std::size_t bytes);
}  // namespace detail

template <typename T>
struct TableAllocator {
  using value_type = T;

  TableAllocator() = default;
  template <typename U>
  constexpr TableAllocator(const TableAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= detail::kMappedTableBytes) return static_cast<T*>(detail::map_table(bytes));
    return static_cast<T*>(::operator new(bytes));
  }
  void deallocate(T* data, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= detail::kMappedTableBytes) {
      detail::unmap_table(data, bytes);
    } else {
      ::operator delete(data);
    }
  }

  // Elements appended without a value (resize) are left as the memory holds them: the scanner
  // writes its nodes into the reservation first and then sizes the table over them. Elements
  // with a value are constructed as usual.
  template <typename U>
  void construct(U*) noexcept {}
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  friend constexpr bool operator==(const TableAllocator&, const TableAllocator&) noexcept {
    return true;
  }
};

}  // namespace dravik
