// Huge-page blocks for the result tables.
#include "block_table.h"

#include <cstdint>
#include <cstdlib>

#include "support/huge_pages.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace jsonpath::detail {

#if defined(__linux__)

// The blocks come from support::map_huge_aligned and go back with munmap, so the same byte count
// must be passed to both.
void* map_block(std::size_t bytes) {
  return support::map_huge_aligned(bytes);
}

void unmap_block(void* p, std::size_t bytes) {
  munmap(p, bytes);
}

#else

// aligned_alloc needs bytes to be a multiple of kHugePageBytes; failure throws rather than
// returning null.
void* map_block(std::size_t bytes) {
  void* p = std::aligned_alloc(support::kHugePageBytes, bytes);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void unmap_block(void* p, std::size_t) {
  std::free(p);
}

#endif

}  // namespace jsonpath::detail
