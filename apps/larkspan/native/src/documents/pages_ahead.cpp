// Faulting in a table's pages ahead of its writer (see pages_ahead.h).
#include "documents/pages_ahead.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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

PagesAhead::PagesAhead(void* data, std::size_t bytes, unsigned threads)
    : data_(static_cast<char*>(data)),
      begin_(page_up(data_)),
      end_(std::max(begin_, page_down(static_cast<char*>(data) + bytes))) {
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

void PagesAhead::populate() {
#if defined(MADV_POPULATE_WRITE)
  const auto length = static_cast<std::size_t>(end_ - begin_);
  while (!stopping_.load(std::memory_order_relaxed)) {
    const std::size_t offset = next_.fetch_add(kStep, std::memory_order_relaxed);
    if (offset >= length) return;
    if (madvise(begin_ + offset, std::min(kStep, length - offset), MADV_POPULATE_WRITE) != 0) {
      // No such advice on this kernel, or no memory left: faulting as the writer goes is all
      // that is left to do.
      stopping_.store(true, std::memory_order_relaxed);
      return;
    }
  }
#endif
}

void PagesAhead::stop() {
  stopping_.store(true, std::memory_order_relaxed);
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void PagesAhead::release_past(std::size_t used) {
  stop();
  // Steps handed out may overrun the end; what was populated ends there at most.
  const std::size_t populated = std::min(next_.load(), static_cast<std::size_t>(end_ - begin_));
  char* const from = std::max(begin_, page_up(data_ + used));
  char* const to = begin_ + populated;
  if (to > from) madvise(from, static_cast<std::size_t>(to - from), MADV_DONTNEED);
}

unsigned PagesAhead::threads_for_machine() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores >= 4 ? 2 : cores >= 2 ? 1 : 0;
}

}  // namespace larkspan
