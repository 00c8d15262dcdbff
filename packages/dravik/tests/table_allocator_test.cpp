// The node table's allocator: heap blocks below the mapping size, mapped reservations from it,
// of which only the written pages become resident.
#include "dravik/table_allocator.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace dravik {
namespace {

std::size_t resident_pages(const void* data, std::size_t bytes) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((bytes + page - 1) / page);
  EXPECT_EQ(mincore(const_cast<void*>(data), bytes, in.data()), 0);
  std::size_t pages = 0;
  for (const unsigned char v : in) pages += v & 1;
  return pages;
}

TEST(TableAllocator, MappedReservationHoldsOnlyWrittenPages) {
  TableAllocator<std::uint32_t> alloc;
  const std::size_t n = detail::kMappedTableBytes / sizeof(std::uint32_t) + 1024;
  std::uint32_t* table = alloc.allocate(n);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(
      reinterpret_cast<std::uintptr_t>(table) % static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)),
      0u);
  table[0] = 1;
  table[n - 1] = 2;
  EXPECT_EQ(table[0] + table[n - 1], 3u);
  // Two pages written (a huge page each at most), out of more than a million.
  EXPECT_LE(resident_pages(table, n * sizeof(std::uint32_t)), 2u * 512u);
  alloc.deallocate(table, n);
}

TEST(TableAllocator, SmallTablesBehaveAsVectors) {
  std::vector<std::uint64_t, TableAllocator<std::uint64_t>> table;
  for (std::uint64_t i = 0; i < 100'000; ++i) table.push_back(i * 3);
  table.shrink_to_fit();
  std::uint64_t sum = 0;
  for (const std::uint64_t v : table) sum += v;
  EXPECT_EQ(sum, 3ull * 99'999 * 100'000 / 2);
  const auto copy = table;
  EXPECT_EQ(copy, table);
}

}  // namespace
}  // namespace dravik
