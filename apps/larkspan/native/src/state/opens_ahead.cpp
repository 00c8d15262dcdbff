// The files of the stored session, opened ahead on a thread of their own (see opens_ahead.h).
#include "state/opens_ahead.h"

#include <pthread.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace larkspan {

bool FileStamp::operator==(const FileStamp& other) const {
  const auto same = [](const std::timespec& a, const std::timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  return device == other.device && inode == other.inode && size == other.size &&
         same(modified, other.modified) && same(changed, other.changed);
}

OpensAhead::~OpensAhead() {
  release();
  if (thread_.joinable()) thread_.join();
}

void OpensAhead::start(std::vector<std::string> paths, Prepare prepare,
                       std::chrono::milliseconds keep) {
  const std::lock_guard lock(mutex_);
  if (thread_.joinable() || paths.empty()) return;
  for (auto& path : paths) entries_.push_back(Entry{std::move(path), Entry::Stage::waiting, {}});
  thread_ = std::thread([this, prepare = std::move(prepare), keep] { work(prepare, keep); });
}

void OpensAhead::work(Prepare prepare, std::chrono::milliseconds keep) {
  pthread_setname_np(pthread_self(), "open-ahead");
  std::unique_lock lock(mutex_);
  for (;;) {
    auto next = std::find_if(entries_.begin(), entries_.end(),
                             [](const Entry& e) { return e.stage == Entry::Stage::waiting; });
    if (stopping_ || next == entries_.end()) break;
    next->stage = Entry::Stage::working;
    const std::string path = next->path;
    lock.unlock();
    std::optional<PreparedOpen> prepared;
    try {
      prepared = prepare(path);
    } catch (...) {
      // The page's own open of the path reads it again and reports what went wrong.
    }
    lock.lock();
    // The entry stays where it was: only take() and release() remove entries, and neither
    // removes one under way.
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
      return e.stage == Entry::Stage::working && e.path == path;
    });
    const bool kept = it != entries_.end() && !stopping_;
    if (kept) {
      it->stage = Entry::Stage::ready;
      it->prepared = std::move(prepared);
    } else if (it != entries_.end()) {
      entries_.erase(it);
    }
    changed_.notify_all();
    if (!kept && prepared) {
      // Released outside the lock: a large file's tables take a while to free.
      lock.unlock();
      prepared.reset();
      lock.lock();
    }
  }
  // A page that never asks for them must not keep them (the tables of a large file are large).
  changed_.wait_for(lock, keep, [this] { return stopping_ || entries_.empty(); });
  std::vector<Entry> dropped(std::make_move_iterator(entries_.begin()),
                             std::make_move_iterator(entries_.end()));
  entries_.clear();
  lock.unlock();
  // `dropped` releases the documents here, outside the lock.
}

std::deque<OpensAhead::Entry>::iterator OpensAhead::find(std::string_view path) {
  return std::find_if(entries_.begin(), entries_.end(),
                      [&](const Entry& e) { return e.path == path; });
}

std::optional<PreparedOpen> OpensAhead::hand_out(std::deque<Entry>::iterator it) {
  std::optional<PreparedOpen> prepared = std::move(it->prepared);
  entries_.erase(it);
  changed_.notify_all();
  return prepared;
}

std::optional<PreparedOpen> OpensAhead::take(std::string_view path) {
  std::unique_lock lock(mutex_);
  auto it = find(path);
  if (it == entries_.end()) return std::nullopt;
  if (it->stage == Entry::Stage::waiting) {
    // Not begun: the caller opens it now rather than wait for the files before it.
    entries_.erase(it);
    return std::nullopt;
  }
  changed_.wait(lock, [&] {
    it = find(path);
    return it == entries_.end() || it->stage == Entry::Stage::ready;
  });
  if (it == entries_.end()) return std::nullopt;
  return hand_out(it);
}

std::optional<PreparedOpen> OpensAhead::take_ready(std::string_view path) {
  const std::lock_guard lock(mutex_);
  auto it = find(path);
  if (it == entries_.end() || it->stage != Entry::Stage::ready || !it->prepared) {
    return std::nullopt;
  }
  return hand_out(it);
}

void OpensAhead::release() {
  std::vector<Entry> dropped;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->stage == Entry::Stage::working) {
        ++it;
        continue;
      }
      dropped.push_back(std::move(*it));
      it = entries_.erase(it);
    }
  }
  changed_.notify_all();
}

}  // namespace larkspan
