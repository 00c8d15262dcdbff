// Mappings aligned to huge pages: aligned, writable over the whole size asked for, and nothing
// of the over-mapping left after them.
#include "support/huge_pages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__linux__)

namespace {

// Whether the page at `at` is mapped at all (mincore fails with ENOMEM on a hole).
bool mapped(const char* at) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  auto* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(at) & ~(page - 1));
  unsigned char resident = 0;
  return mincore(start, page, &resident) == 0 || errno != ENOMEM;
}

TEST(MapHugeAligned, AlignedWritableAndTrimmed) {
  constexpr std::size_t kHuge = support::kHugePageBytes;
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  for (const std::size_t bytes : {kHuge, 2 * kHuge, 3 * kHuge + page, page}) {
    auto* p = static_cast<char*>(support::map_huge_aligned(bytes));
    ASSERT_NE(p, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % kHuge, 0u) << bytes;
    p[0] = 1;
    p[bytes - 1] = 2;
    EXPECT_EQ(p[0] + p[bytes - 1], 3) << bytes;
    // The tail of the over-mapping is given back: nothing of it stays past p + bytes.
    EXPECT_FALSE(mapped(p + ((bytes + page - 1) & ~(page - 1)))) << bytes;
    EXPECT_EQ(munmap(p, bytes), 0) << bytes;
  }
}

}  // namespace

#endif
