// Pacing of change events, driven by hand-made times: no clock, no threads.
#include "documents/change_coalescer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace larkspan {
namespace {

using Clock = ChangeCoalescer::Clock;
using Ms = std::chrono::milliseconds;

struct Change {
  std::uint32_t id;
  int at_ms;
  friend bool operator==(const Change&, const Change&) = default;
};

Clock::time_point at(int ms) {
  return Clock::time_point(Ms(ms));
}

// Runs `changes` (in time order) through a coalescer whose held changes are taken exactly when
// next_due says, as the pacer's thread does; answers each report with its time. A due time and
// a change at the same moment: the due report first.
std::vector<Change> run(const std::vector<Change>& changes) {
  ChangeCoalescer coalescer;
  std::vector<Change> reports;
  auto take_until = [&](Clock::time_point limit) {
    while (const auto due = coalescer.next_due()) {
      if (*due > limit) break;
      const int ms =
          static_cast<int>(std::chrono::duration_cast<Ms>(due->time_since_epoch()).count());
      for (const std::uint32_t id : coalescer.take_due(*due)) reports.push_back({id, ms});
    }
  };
  for (const Change& change : changes) {
    take_until(at(change.at_ms));
    if (coalescer.change(change.id, at(change.at_ms))) reports.push_back(change);
  }
  take_until(Clock::time_point::max());
  return reports;
}

std::vector<Change> every(std::uint32_t id, int from_ms, int to_ms, int step_ms) {
  std::vector<Change> out;
  for (int t = from_ms; t <= to_ms; t += step_ms) out.push_back({id, t});
  return out;
}

TEST(ChangeCoalescerTest, ReportsFirstAtOnceThenOnePerIntervalAndOneAfterTheLast) {
  const struct {
    std::string name;
    std::vector<Change> changes;
    std::vector<Change> reports;
  } cases[] = {
      {"one change", {{1, 0}}, {{1, 0}}},
      {"a burst: at once, every 100 ms, and after the last",
       every(1, 0, 250, 10),
       {{1, 0}, {1, 100}, {1, 200}, {1, 300}}},
      {"a second change within the interval waits for its end",
       {{1, 0}, {1, 99}},
       {{1, 0}, {1, 100}}},
      {"a change after a quiet interval is a new first",
       {{1, 0}, {1, 100}, {1, 250}},
       {{1, 0}, {1, 100}, {1, 250}}},
      {"a change just after a trailing report waits again",
       {{1, 0}, {1, 50}, {1, 120}},
       {{1, 0}, {1, 100}, {1, 200}}},
      {"two documents are paced apart",
       {{1, 0}, {2, 50}, {1, 60}, {2, 70}, {1, 80}},
       {{1, 0}, {2, 50}, {1, 100}, {2, 150}}},
      {"a change of one does not hold the other",
       {{1, 0}, {1, 10}, {2, 20}},
       {{1, 0}, {2, 20}, {1, 100}}},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.changes), c.reports) << c.name;
}

// Long random bursts over a few documents: every change is followed by a report of its document
// within one interval (so the last state is never missed), reports of a document are at least
// one interval apart, and a change with no report of its document in the interval before it is
// reported at once.
TEST(ChangeCoalescerTest, RandomBurstsKeepThePacingRules) {
  std::mt19937 random(20240501);
  std::vector<Change> changes;
  int t = 0;
  for (int i = 0; i < 5000; ++i) {
    t += std::uniform_int_distribution<int>(0, 49)(random) == 0
             ? std::uniform_int_distribution<int>(0, 400)(random)
             : std::uniform_int_distribution<int>(0, 7)(random);
    changes.push_back({std::uniform_int_distribution<std::uint32_t>(0, 3)(random), t});
  }
  const std::vector<Change> reports = run(changes);
  std::map<std::uint32_t, std::vector<int>> by_id;
  for (const Change& r : reports) by_id[r.id].push_back(r.at_ms);
  for (const auto& [id, times] : by_id) {
    for (std::size_t i = 1; i < times.size(); ++i) {
      ASSERT_GE(times[i] - times[i - 1], 100) << "document " << id << " at " << times[i];
    }
  }
  for (const Change& c : changes) {
    const auto& times = by_id[c.id];
    const auto next = std::lower_bound(times.begin(), times.end(), c.at_ms);
    ASSERT_NE(next, times.end()) << "no report after the change of " << c.id << " at " << c.at_ms;
    ASSERT_LE(*next - c.at_ms, 100) << c.id << " at " << c.at_ms;
    if (next == times.begin() || c.at_ms - *(next - 1) >= 100) {
      ASSERT_EQ(*next, c.at_ms) << "first change of a burst held: " << c.id << " at " << c.at_ms;
    }
  }
  EXPECT_LT(reports.size(), changes.size() / 4);
}

// A pacer that takes its due reports late (a busy thread): the next change finds the interval
// over and goes out at once, covering the one held; nothing is reported twice.
TEST(ChangeCoalescerTest, ALateTakeIsCoveredByTheNextChange) {
  ChangeCoalescer coalescer;
  EXPECT_TRUE(coalescer.change(1, at(0)));
  EXPECT_FALSE(coalescer.change(1, at(50)));
  EXPECT_EQ(coalescer.next_due(), at(100));
  EXPECT_TRUE(coalescer.change(1, at(130)));
  EXPECT_EQ(coalescer.next_due(), std::nullopt);
  EXPECT_TRUE(coalescer.take_due(at(400)).empty());
  coalescer.forget(1);
  EXPECT_TRUE(coalescer.change(1, at(401)));
  EXPECT_FALSE(coalescer.change(1, at(402)));
  coalescer.forget(1);
  EXPECT_EQ(coalescer.next_due(), std::nullopt);
}

}  // namespace
}  // namespace larkspan
