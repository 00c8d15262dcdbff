// Pages faulted in ahead of a table's writer: which pages end up resident, and that no byte
// changes on the way.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "documents/pages_ahead.h"

namespace larkspan {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// A fresh anonymous mapping, never touched.
struct Mapping {
  explicit Mapping(std::size_t bytes)
      : size(bytes),
        data(static_cast<char*>(
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))) {}
  ~Mapping() {
    if (data != MAP_FAILED) munmap(data, size);
  }
  // Resident pages among [from, to) bytes of the mapping.
  std::size_t resident(std::size_t from, std::size_t to) const {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in((to - from) / page);
    if (mincore(data + from, to - from, in.data()) != 0) return 0;
    std::size_t count = 0;
    for (const unsigned char c : in) count += c & 1u;
    return count;
  }
  std::size_t pages(std::size_t from, std::size_t to) const {
    return (to - from) / static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  }
  std::size_t size;
  char* data;
};

// Polls until every page of the range is resident, for at most 20 s.
bool all_resident(const Mapping& m, std::size_t from, std::size_t to) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (m.resident(from, to) != m.pages(from, to)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(PagesAhead, PopulatesAheadAndGivesBackWhatTheWriterNeverReached) {
  Mapping m(24 * kMiB);
  ASSERT_NE(m.data, MAP_FAILED);
  // The writer's part so far: its bytes must come through unchanged.
  const std::size_t written = 3 * kMiB + 100;
  std::memset(m.data, 0x5a, written);
  PagesAhead ahead(m.data, 16 * kMiB, 2);
#if defined(MADV_POPULATE_WRITE)
  ASSERT_TRUE(all_resident(m, 0, 16 * kMiB));
#endif
  const std::size_t used = 5 * kMiB + 1;  // the writer ended inside the sixth MiB
  ahead.release_past(used);
  const std::size_t kept = 5 * kMiB + static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#if defined(MADV_POPULATE_WRITE)
  EXPECT_EQ(m.resident(0, kept), m.pages(0, kept));
#endif
  EXPECT_EQ(m.resident(kept, 24 * kMiB), 0u);
  for (std::size_t i = 0; i < written; i += 4093) ASSERT_EQ(m.data[i], 0x5a) << i;
  EXPECT_EQ(m.data[written], 0);
}

#if defined(MADV_POPULATE_WRITE)
// Following a writer, the threads go no further than the lead past what it has written.
TEST(PagesAhead, KeepsWithinTheLeadOfTheWriter) {
  Mapping m(64 * kMiB);
  ASSERT_NE(m.data, MAP_FAILED);
  std::atomic<std::uint32_t> written{0};
  constexpr std::size_t kItem = 28;
  constexpr std::size_t kLead = 4 * kMiB;
  PagesAhead ahead(m.data, m.size, 2, PagesAhead::Writer{&written, kItem, kLead});
  for (const std::size_t writer_at : {std::size_t{0}, 10 * kMiB, 30 * kMiB}) {
    written.store(static_cast<std::uint32_t>(writer_at / kItem));
    // Steps end on 2 MiB boundaries of the address.
    const auto limit = reinterpret_cast<std::uintptr_t>(m.data) + writer_at / kItem * kItem + kLead;
    const std::size_t reach = (limit & ~(2 * kMiB - 1)) - reinterpret_cast<std::uintptr_t>(m.data);
    ASSERT_TRUE(all_resident(m, 0, reach)) << writer_at;
    EXPECT_EQ(m.resident(reach, m.size), 0u) << writer_at;
  }
  ahead.stop();
  EXPECT_EQ(m.resident(34 * kMiB, m.size), 0u);
}
#endif

TEST(PagesAhead, TouchesNothingWithoutThreadsOrRoom) {
  struct Case {
    std::size_t offset, bytes;
    unsigned threads;
  };
  for (const Case c : {Case{0, 16 * kMiB, 0}, Case{0, kMiB, 2}, Case{100, 0, 2}}) {
    Mapping m(16 * kMiB);
    ASSERT_NE(m.data, MAP_FAILED);
    PagesAhead ahead(m.data + c.offset, c.bytes, c.threads);
    ahead.release_past(0);
    EXPECT_EQ(m.resident(0, 16 * kMiB), 0u) << c.bytes << " " << c.threads;
  }
}

TEST(PagesAhead, StopsWhenDestroyedWhileStillPopulating) {
  Mapping m(256 * kMiB);
  ASSERT_NE(m.data, MAP_FAILED);
  { PagesAhead ahead(m.data, m.size, 2); }  // joined here; the mapping outlives the threads
  SUCCEED();
}

}  // namespace
}  // namespace larkspan
