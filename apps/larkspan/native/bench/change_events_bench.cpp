// Change events for a file that another program keeps rewriting: 1,000 writes in about 1.4 s (a
// log being written), each truncating and writing the file anew, through the real watcher. The
// counter `events` is how many "document-changed" events reach the page for them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "documents/watching.h"
#include "host/app_handle.h"
#include "state/app_state.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class CountingHandle : public larkspan::AppHandle {
 public:
  support::Result<fs::path> app_config_dir() const override {
    return support::error("unknown path");
  }
  void emit(std::string_view, std::string_view) const override { ++events; }
  mutable std::atomic<std::size_t> events{0};
};

void BM_RewrittenFileEvents(benchmark::State& state) {
  constexpr int kWrites = 1000;
  constexpr auto kSpacing = std::chrono::microseconds(1400);
  const fs::path dir =
      fs::temp_directory_path() / ("larkspan-events-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "log.json";
  for (auto _ : state) {
    const int created = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(created);
    CountingHandle app;
    {
      larkspan::AppState app_state;
      larkspan::setup_watcher(app_state, app);
      larkspan::watch_file(app_state, fs::canonical(file), 0);
      const auto start = Clock::now();
      for (int i = 1; i <= kWrites; ++i) {
        const std::string text = "{\"line\":" + std::to_string(i) + "}";
        const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
        ::close(fd);
        std::this_thread::sleep_until(start + i * kSpacing);
      }
      state.counters["write_s"] = std::chrono::duration<double>(Clock::now() - start).count();
      // Events still on their way: done once none came for half a second.
      std::size_t seen = app.events;
      for (auto quiet = Clock::now(); Clock::now() - quiet < std::chrono::milliseconds(500);) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (app.events != seen) {
          seen = app.events;
          quiet = Clock::now();
        }
      }
      std::unique_ptr<larkspan::host::Watcher> stopping = std::move(*app_state.watcher.lock());
    }
    state.counters["events"] = static_cast<double>(app.events);
    state.counters["writes"] = kWrites;
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_RewrittenFileEvents)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace
