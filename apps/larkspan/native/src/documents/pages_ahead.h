// Faulting in a fresh table's pages from other threads while one writer fills it front to
// back. On some machines (virtual machines above all) the first touch of fresh memory costs
// several times the writing itself, and one thread takes those faults one after another; the
// kernel takes faults of one mapping on several threads at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

namespace larkspan {

class PagesAhead {
 public:
  // How far the writer has come: `*count` items of `item` bytes from the range's start. The
  // threads stay at most `lead` bytes ahead of it, so a writer that needs little of the range
  // (or fails early) leaves little populated for nothing.
  struct Writer {
    const std::atomic<std::uint32_t>* count;
    std::size_t item;
    std::size_t lead;
  };

  // Populates the pages of [data, data + bytes) in 2 MiB steps from the front, on `threads`
  // threads, until every step is taken or stop() is called. Populating only maps pages in: it
  // changes no byte, so it may run beside the writer. Nothing happens without threads or where
  // the system cannot populate a range.
  PagesAhead(void* data, std::size_t bytes, unsigned threads,
             std::optional<Writer> writer = std::nullopt);
  ~PagesAhead();
  PagesAhead(const PagesAhead&) = delete;
  PagesAhead& operator=(const PagesAhead&) = delete;

  // Waits for the threads; afterwards nothing of the range is touched any more.
  void stop();
  // Stops, then gives back the pages populated past the first `used` bytes, which the writer
  // never reached: they would stay resident for nothing.
  void release_past(std::size_t used);

  // The threads worth starting on this machine: none on one core, where they would only take
  // turns with the writer.
  static unsigned threads_for_machine();

 private:
  void populate();
  char* step_end(std::size_t step) const;
  // Waits while `to` is more than the lead ahead of the writer; false once stopping.
  bool wait_for_writer(const char* to) const;

  char* data_;
  char* begin_;  // the range's whole pages
  char* end_;
  std::optional<Writer> writer_;
  std::atomic<std::size_t> next_{0};  // the next step to take
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
};

}  // namespace larkspan
