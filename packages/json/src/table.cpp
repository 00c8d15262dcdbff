// Allocation for the document tables: malloc for small ones, huge-page mappings for large.
#include "table.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include "support/huge_pages.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace json {

#if defined(__linux__)

namespace {

// Any table of at least one huge page gets a mapping of its own; anything smaller goes through
// malloc.
constexpr std::size_t kHugePage = support::kHugePageBytes;
constexpr std::size_t kMapThreshold = kHugePage;

bool mapped(std::size_t bytes) {
  return bytes >= kMapThreshold;
}

}  // namespace

// The mask rounding assumes kHugePage is a power of two. With a page of H bytes, a request of H +
// 1 bytes rounds up to 2H, and a request below H is returned unchanged.
std::size_t table_round_bytes(std::size_t bytes) {
  return mapped(bytes) ? (bytes + kHugePage - 1) & ~(kHugePage - 1) : bytes;
}

void* table_resize(void* p, std::size_t old_bytes, std::size_t new_bytes) {
  // A null pointer means no old allocation, whatever old_bytes says, so it is handled on the
  // malloc side.
  if (p == nullptr) old_bytes = 0;
  if (new_bytes == 0) {
    if (mapped(old_bytes)) {
      munmap(p, old_bytes);
    } else {
      std::free(p);
    }
    return nullptr;
  }
  // When both sizes are below the threshold, realloc keeps the contents and may move them.
  if (!mapped(old_bytes) && !mapped(new_bytes)) {
    void* q = std::realloc(p, new_bytes);
    if (q == nullptr) throw std::bad_alloc();
    return q;
  }
  // When both sizes are mapped, they are whole huge pages, so shrinking unmaps a page-aligned tail
  // and keeps the start in place.
  if (mapped(old_bytes) && mapped(new_bytes)) {
    if (new_bytes <= old_bytes) {
      if (new_bytes < old_bytes) munmap(static_cast<char*>(p) + new_bytes, old_bytes - new_bytes);
      return p;
    }
    // Grow in place when the address space after it is free, else move the pages (no copy)
    // into the start of a fresh aligned mapping.
    void* q = mremap(p, old_bytes, new_bytes, 0);
    if (q != MAP_FAILED) return q;
    // With MREMAP_FIXED, the old pages replace the first old_bytes of the fresh mapping. The rest
    // of that mapping becomes the grown tail.
    void* target = support::map_huge_aligned(new_bytes);
    q = mremap(p, old_bytes, old_bytes, MREMAP_MAYMOVE | MREMAP_FIXED, target);
    // If the move fails, the fresh mapping is released and the old allocation is left as it was.
    if (q == MAP_FAILED) {
      munmap(target, new_bytes);
      throw std::bad_alloc();
    }
    return q;
  }
  // Crossing the threshold in either direction copies the kept prefix into the other kind of
  // allocation, then releases the old one with its matching call.
  const std::size_t keep = old_bytes < new_bytes ? old_bytes : new_bytes;
  void* q = mapped(new_bytes) ? support::map_huge_aligned(new_bytes) : std::malloc(new_bytes);
  if (q == nullptr) throw std::bad_alloc();
  if (keep > 0) std::memcpy(q, p, keep);
  if (mapped(old_bytes)) {
    munmap(p, old_bytes);
  } else {
    std::free(p);
  }
  return q;
}

#else

// On other systems there is no rounding and no mapping, and every size goes through
// malloc/realloc.
std::size_t table_round_bytes(std::size_t bytes) {
  return bytes;
}

void* table_resize(void* p, std::size_t, std::size_t new_bytes) {
  if (new_bytes == 0) {
    std::free(p);
    return nullptr;
  }
  void* q = std::realloc(p, new_bytes);
  if (q == nullptr) throw std::bad_alloc();
  return q;
}

#endif

}  // namespace json
