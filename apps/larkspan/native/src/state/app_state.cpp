// Path ordering for the maps and the state's orderly shutdown.
#include "state/app_state.h"

#include <algorithm>

namespace larkspan {
namespace {

// An empty element, which a trailing separator yields, and "." are skipped, so neither affects the
// order.
bool skipped(const std::filesystem::path& element) {
  return element.empty() || element == ".";
}

}  // namespace

bool PathLess::operator()(const std::filesystem::path& a, const std::filesystem::path& b) const {
  auto ia = a.begin();
  auto ib = b.begin();
  for (;;) {
    while (ia != a.end() && skipped(*ia)) ++ia;
    while (ib != b.end() && skipped(*ib)) ++ib;
    // Once either path runs out, a is less only if it ended first: "/a" < "/a/b", while equal keys
    // give false both ways.
    if (ia == a.end() || ib == b.end()) return ia == a.end() && ib != b.end();
    // Elements compare by their native bytes.
    const int c = ia->native().compare(ib->native());
    if (c != 0) return c < 0;
    ++ia;
    ++ib;
  }
}

AppState::~AppState() {
  // The watcher is moved out under its lock and destroyed only after that lock is released.
  std::unique_ptr<host::Watcher> stopping;
  {
    auto held = watcher.lock();
    stopping = std::move(*held);
  }
  stopping.reset();
}

}  // namespace larkspan
