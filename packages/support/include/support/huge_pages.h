// Asking for transparent huge pages over a large buffer about to be filled, and mappings
// aligned to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace support {

inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Asks the kernel to back the whole 2 MiB pages inside [data, data + bytes) with huge pages, so
// that filling a fresh buffer takes one page fault per 2 MiB instead of one per 4 KiB (the page
// faults would otherwise cost more than the writing). A hint only: failure just costs speed.
inline void hint_huge_pages([[maybe_unused]] const void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = kHugePageBytes;
  if (bytes < 2 * kHuge) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHuge - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

#if defined(__linux__)
// A fresh anonymous mapping of `bytes` that starts on a huge-page boundary and asks for huge
// pages (a hint), so that every whole 2 MiB of it can be one. Throws std::bad_alloc when the
// address space is short; munmap(p, bytes) gives it back.
inline void* map_huge_aligned(std::size_t bytes) {
  // Over-map by one huge page, then cut the unaligned head and the tail past `bytes` away.
  void* raw = mmap(nullptr, bytes + kHugePageBytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  char* start = static_cast<char*>(raw);
  char* aligned = reinterpret_cast<char*>(
      (reinterpret_cast<std::uintptr_t>(start) + kHugePageBytes - 1) & ~(kHugePageBytes - 1));
  if (aligned > start) munmap(start, static_cast<std::size_t>(aligned - start));
  char* end = start + bytes + kHugePageBytes;
  if (end > aligned + bytes)
    munmap(aligned + bytes, static_cast<std::size_t>(end - aligned - bytes));
#if defined(MADV_HUGEPAGE)
  madvise(aligned, bytes, MADV_HUGEPAGE);  // a hint: failure only costs speed
#endif
  return aligned;
}
#endif

}  // namespace support
