// Mapped reservations of the node table (see table_allocator.h).
#include "dravik/table_allocator.h"

#include <cstdlib>

#if defined(__linux__) || defined(__APPLE__)
#include <sys/mman.h>
#define DRAVIK_MMAP 1
#endif

namespace dravik::detail {

// Anonymous private mappings start zero-filled, and a failed mmap becomes std::bad_alloc, as a
// failed operator new would; without mmap, the memory from operator new is not zeroed.
void* map_table(std::size_t bytes) {
#if defined(DRAVIK_MMAP)
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#if defined(MAP_NORESERVE)
  // Where defined, this lets a large reservation succeed without reserving swap for pages that are
  // never touched.
  flags |= MAP_NORESERVE;
#endif
  void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (data == MAP_FAILED) throw std::bad_alloc();
  return data;
#else
  return ::operator new(bytes);
#endif
}

void unmap_table(void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(DRAVIK_MMAP)
  munmap(data, bytes);
#else
  ::operator delete(data);
#endif
}

}  // namespace dravik::detail
