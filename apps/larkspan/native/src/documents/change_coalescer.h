// Pacing of change events: the first change of a document is reported at once, further changes
// within the interval that follows are folded into one report at its end, so a file that another
// program keeps rewriting costs at most one event per interval and the last change is always
// reported. Pure bookkeeping: the caller supplies the time, so it can be driven without a clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace larkspan {

class ChangeCoalescer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kInterval = std::chrono::milliseconds(100);

  explicit ChangeCoalescer(Clock::duration interval = kInterval) : interval_(interval) {}

  // A change of document `id` at `now`: true when it is to be reported now (no report of `id`
  // within the last interval), which starts a new interval; false when it is held for the end of
  // the current one.
  bool change(std::uint32_t id, Clock::time_point now);

  // The documents whose interval has ended by `now` with a change held: each is to be reported
  // now and starts a new interval. Documents whose interval ended quietly are forgotten.
  std::vector<std::uint32_t> take_due(Clock::time_point now);

  // When the earliest held change falls due; none when nothing is held.
  std::optional<Clock::time_point> next_due() const;

  // Forgets `id` and any change held for it (the document went away).
  void forget(std::uint32_t id) { intervals_.erase(id); }

 private:
  struct Interval {
    Clock::time_point ends;
    bool held = false;
  };
  Clock::duration interval_;
  std::map<std::uint32_t, Interval> intervals_;
};

}  // namespace larkspan
