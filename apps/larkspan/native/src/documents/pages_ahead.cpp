// Faulting in a table's pages ahead of its writer (see pages_ahead.h).
#include "documents/pages_ahead.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace larkspan {

namespace {

constexpr std::size_t kStep = std::size_t{2} << 20;  // a huge page: one fault fills it

std::uintptr_t page_size() {
  static const auto size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  return size;
}
char* page_up(char* p) {
  const std::uintptr_t mask = page_size() - 1;
  return reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(p) + mask) & ~mask);
}
char* page_down(char* p) {
  return reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(p) & ~(page_size() - 1));
}

}  // namespace

PagesAhead::PagesAhead(void* data, std::size_t bytes, unsigned threads,
                       std::optional<Writer> writer)
    : data_(static_cast<char*>(data)),
      begin_(page_up(data_)),
      end_(std::max(begin_, page_down(data_ + bytes))),
      writer_(writer) {
#if defined(MADV_POPULATE_WRITE)
  if (end_ - begin_ < static_cast<std::ptrdiff_t>(kStep)) return;
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { populate(); });
#else
  (void)threads;
#endif
}

PagesAhead::~PagesAhead() {
  stop();
}

// Steps end on 2 MiB boundaries, so that no two threads fault the same huge page.
char* PagesAhead::step_end(std::size_t step) const {
  const auto first = reinterpret_cast<std::uintptr_t>(begin_) & ~(kStep - 1);
  const auto end = reinterpret_cast<char*>(first + (step + 1) * kStep);
  return std::min(end, end_);
}

void PagesAhead::populate() {
#if defined(MADV_POPULATE_WRITE)
  while (!stopping_.load(std::memory_order_relaxed)) {
    const std::size_t step = next_.fetch_add(1, std::memory_order_relaxed);
    char* const from = step == 0 ? begin_ : step_end(step - 1);
    char* const to = step_end(step);
    if (from >= to || !wait_for_writer(to)) return;
    if (madvise(from, static_cast<std::size_t>(to - from), MADV_POPULATE_WRITE) != 0) {
      // No such advice on this kernel, or no memory left: faulting as the writer goes is all
      // that is left to do.
      stopping_.store(true, std::memory_order_relaxed);
      return;
    }
  }
#endif
}

bool PagesAhead::wait_for_writer(const char* to) const {
  if (!writer_) return true;
  const auto ahead = static_cast<std::size_t>(to - data_);
  while (!stopping_.load(std::memory_order_relaxed)) {
    const std::size_t written =
        std::size_t{writer_->count->load(std::memory_order_relaxed)} * writer_->item;
    if (ahead <= written + writer_->lead) return true;
    // The writer fills several MiB in a millisecond; a short nap keeps pace without spinning.
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return false;
}

void PagesAhead::stop() {
  stopping_.store(true, std::memory_order_relaxed);
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void PagesAhead::release_past(std::size_t used) {
  stop();
  const std::size_t taken = next_.load(std::memory_order_relaxed);
  if (taken == 0) return;
  // Every step taken was populated, or not yet: giving back a page never mapped costs nothing.
  char* const from = std::max(begin_, page_up(data_ + used));
  char* const to = step_end(taken - 1);
  if (to > from) madvise(from, static_cast<std::size_t>(to - from), MADV_DONTNEED);
}

unsigned PagesAhead::threads_for_machine() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores >= 4 ? 2 : cores >= 2 ? 1 : 0;
}

}  // namespace larkspan
