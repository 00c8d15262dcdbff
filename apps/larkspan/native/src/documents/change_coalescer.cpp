// Pacing of change events per document.
#include "documents/change_coalescer.h"

namespace larkspan {

bool ChangeCoalescer::change(std::uint32_t id, Clock::time_point now) {
  // Quiet intervals that are over carry nothing; dropping them here keeps the map to the
  // documents changed lately.
  std::erase_if(intervals_, [&](const auto& entry) {
    return !entry.second.held && entry.second.ends <= now && entry.first != id;
  });
  const auto [at, fresh] = intervals_.try_emplace(id, Interval{now + interval_, false});
  if (fresh) return true;
  Interval& interval = at->second;
  if (now < interval.ends) {
    interval.held = true;
    return false;
  }
  // The interval is over (its due report, if any, not yet taken): this report covers it.
  interval = Interval{now + interval_, false};
  return true;
}

std::vector<std::uint32_t> ChangeCoalescer::take_due(Clock::time_point now) {
  std::vector<std::uint32_t> due;
  for (auto it = intervals_.begin(); it != intervals_.end();) {
    Interval& interval = it->second;
    if (now < interval.ends) {
      ++it;
    } else if (interval.held) {
      due.push_back(it->first);
      interval = Interval{now + interval_, false};
      ++it;
    } else {
      it = intervals_.erase(it);
    }
  }
  return due;
}

std::optional<ChangeCoalescer::Clock::time_point> ChangeCoalescer::next_due() const {
  std::optional<Clock::time_point> next;
  for (const auto& [id, interval] : intervals_) {
    if (interval.held && (!next || interval.ends < *next)) next = interval.ends;
  }
  return next;
}

}  // namespace larkspan
