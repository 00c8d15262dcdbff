// Files opened ahead of the page's own "open_document" for them: the stored session's files are
// read and indexed on a thread of their own while the window and its web view start, and the
// page's open of the same path takes the result instead of reading the file again. The id is
// drawn, the document inserted and its folder watched only by that command, so ids, the command
// order and the documents lock are as without the head start.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "state/document.h"

namespace larkspan {

// What tells one version of a file from another: a file changed, replaced or renamed over
// since it was read differs in at least one of these.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::timespec modified{};
  std::timespec changed{};

  bool operator==(const FileStamp& other) const;
};

// A file read and indexed, not yet in the store.
struct PreparedOpen {
  std::filesystem::path canonical;
  BuiltDocument built;
  FileStamp stamp;
};

class OpensAhead {
 public:
  // Reads and indexes one file; none when it cannot be opened (its own open then says why).
  using Prepare = std::function<std::optional<PreparedOpen>(const std::string& path)>;

  OpensAhead() = default;
  // Stops after the file under way and releases whatever was not taken.
  ~OpensAhead();
  OpensAhead(const OpensAhead&) = delete;
  OpensAhead& operator=(const OpensAhead&) = delete;

  // Prepares `paths` one after another, in order, on a thread of its own (once per run). What
  // is not taken within `keep` after the last one is ready is released.
  void start(std::vector<std::string> paths, Prepare prepare,
             std::chrono::milliseconds keep = std::chrono::seconds(20));

  // The prepared file of `path` (the text given, as the page gives it), waiting for it while it
  // is under way; none when `path` was not asked for ahead, has not begun (it is then left out)
  // or could not be opened. Each is handed out once.
  std::optional<PreparedOpen> take(std::string_view path);

  // The prepared file of `path` when it is ready now; none, and the entry left as it is, when it
  // is not (not asked for, not yet ready, or not opened ahead).
  std::optional<PreparedOpen> take_ready(std::string_view path);

  // Releases every prepared file not taken and leaves out those not begun.
  void release();

 private:
  struct Entry {
    std::string path;
    enum class Stage { waiting, working, ready } stage = Stage::waiting;
    std::optional<PreparedOpen> prepared;
  };
  void work(Prepare prepare, std::chrono::milliseconds keep);
  // Under the lock: the entry of `path` (or the end), and the hand-out of its prepared file.
  std::deque<Entry>::iterator find(std::string_view path);
  std::optional<PreparedOpen> hand_out(std::deque<Entry>::iterator it);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Entry> entries_;
  bool stopping_ = false;  // nothing further is prepared, nor kept
  std::thread thread_;
};

}  // namespace larkspan
