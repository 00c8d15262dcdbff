// Huge-page blocks for the result tables.
#include "block_table.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace jsonpath::detail {

#if defined(__linux__)

void* map_block(std::size_t bytes) {
  constexpr std::size_t kAlign = std::size_t{2} << 20;
  void* raw =
      mmap(nullptr, bytes + kAlign, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  char* start = static_cast<char*>(raw);
  char* aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + kAlign - 1) &
                                          ~(kAlign - 1));
  if (aligned > start) munmap(start, static_cast<std::size_t>(aligned - start));
  char* end = start + bytes + kAlign;
  if (end > aligned + bytes)
    munmap(aligned + bytes, static_cast<std::size_t>(end - aligned - bytes));
  madvise(aligned, bytes, MADV_HUGEPAGE);  // a hint: failure only costs speed
  return aligned;
}

void unmap_block(void* p, std::size_t bytes) {
  munmap(p, bytes);
}

#else

void* map_block(std::size_t bytes) {
  void* p = std::aligned_alloc(std::size_t{2} << 20, bytes);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void unmap_block(void* p, std::size_t) {
  std::free(p);
}

#endif

}  // namespace jsonpath::detail
