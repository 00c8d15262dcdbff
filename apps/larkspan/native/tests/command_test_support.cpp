// The command tests' fixture: handler calls by name, recorded events, temporary folders.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>

#include <thread>

#include "documents/document_store.h"
#include "documents/opening.h"
#include "host/stores.h"
#include "json/value.h"
#include "json/writer.h"
#include "test_support.h"

namespace larkspan::testing {

// With no folder set, the fake reports an error instead, so handlers that need the configuration
// folder can be run down their failing path.
support::Result<std::filesystem::path> FakeAppHandle::app_config_dir() const {
  if (config_dir_.empty()) return support::error("unknown path");
  return config_dir_;
}

// Recorded under the lock, then notified after releasing it, which wakes any wait_for_events
// caller to recheck the count.
void FakeAppHandle::emit(std::string_view event, std::string_view payload_json) const {
  {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), std::string(payload_json));
  }
  changed_.notify_all();
}

// Always succeeds and keeps only the latest text. clipboard() stays empty until the first write.
support::Status FakeAppHandle::write_clipboard(std::string text) const {
  std::lock_guard lock(mutex_);
  clipboard_ = std::move(text);
  return {};
}

std::optional<std::string> FakeAppHandle::clipboard() const {
  std::lock_guard lock(mutex_);
  return clipboard_;
}

// Returns a copy, so the caller reads a snapshot without holding the lock while the handler thread
// may still emit.
std::vector<FakeAppHandle::Event> FakeAppHandle::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

// True as soon as at least n events are recorded; false when the timeout passes first.
bool FakeAppHandle::wait_for_events(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return events_.size() >= n; });
}

// The name mixes the process id, a per-process counter and a random number. create_directory
// returns false for a folder that already exists, so the loop retries until it makes a new one.
// The path is stored resolved through links.
TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto candidate = base / ("larkspan-test-" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter++) + "-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = std::filesystem::canonical(candidate);
      return;
    }
  }
}

// Owner permissions are restored first so a test that removed them still lets remove_all delete
// the contents. The error_code overloads keep the destructor from throwing.
TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

// Writes the bytes as given, truncating any earlier file of that name.
std::filesystem::path TempDir::write(std::string_view name, std::string_view bytes) const {
  const auto file = path_ / std::string(name);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file;
}

std::string json_quote(std::string_view text) {
  std::string out;
  json::write_string(out, text);
  return out;
}

// An empty result from invoke_handler means no handler of that name; it becomes the error "Command
// X not found".
Reply CommandTest::call(std::string_view name, std::string_view args_json) {
  auto reply = invoke_handler(state_, app_, name, args_json);
  if (!reply) return support::error("Command " + std::string(name) + " not found");
  return std::move(*reply);
}

// On an error reply this records a non-fatal gtest failure and returns an empty string, so the
// test keeps running. err below is the mirror image.
std::string CommandTest::ok(std::string_view name, std::string_view args_json) {
  auto reply = call(name, args_json);
  if (!reply) {
    ADD_FAILURE() << name << " " << args_json << " failed: " << reply.error();
    return {};
  }
  return std::move(reply).value();
}

std::string CommandTest::err(std::string_view name, std::string_view args_json) {
  auto reply = call(name, args_json);
  if (reply) {
    ADD_FAILURE() << name << " " << args_json << " succeeded: " << reply.value();
    return {};
  }
  return std::move(reply).error();
}

namespace {
// Reads the reply's "id" member from its number text. A reply that is not JSON, or has no id,
// records a failure and yields 0.
std::uint32_t id_of(const std::string& info) {
  auto doc = json::read(info);
  if (!doc) {
    ADD_FAILURE() << "not JSON: " << info;
    return 0;
  }
  auto id = doc->root().find("id");
  if (!id) {
    ADD_FAILURE() << "no id in " << info;
    return 0;
  }
  return static_cast<std::uint32_t>(std::stoul(std::string(id->number_text())));
}
}  // namespace

std::uint32_t CommandTest::open_text(std::string_view text, std::string_view name) {
  return id_of(
      ok("open_text", "{\"name\":" + json_quote(name) + ",\"text\":" + json_quote(text) + "}"));
}

std::uint32_t CommandTest::open_file(std::string_view name, std::string_view bytes) {
  const auto path = dir_.write(name, bytes);
  return id_of(ok("open_document", "{\"path\":" + json_quote(path.string()) + "}"));
}

// prepare counts each path as it finishes and, when a depth is given, expands the tree ahead. The
// loop waits until every path has been counted. It also keeps `done` and `depth`, which the worker
// captures by reference, alive while the worker uses them.
void read_ahead(AppState& state, const std::vector<std::filesystem::path>& paths,
                std::optional<std::uint32_t> depth) {
  std::atomic<std::size_t> done = 0;
  std::vector<std::string> texts;
  for (const auto& path : paths) texts.push_back(path.string());
  state.opens_ahead.start(std::move(texts), [&](const std::string& p) {
    auto prepared = prepare_file(p);
    if (prepared && depth) expand_tree_ahead(prepared->built.doc, *depth);
    ++done;
    return prepared ? std::optional<PreparedOpen>(std::move(prepared).value()) : std::nullopt;
  });
  while (done < paths.size()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A missing or unreadable file reads as the empty string.
std::string read_file(const std::filesystem::path& path) {
  return host::read_whole_file(path).value_or("");
}

// Replaces the digits after the first "member": with a single 0, so timings compare stably:
// {"ms":123,"x":1} with member "ms" gives {"ms":0,"x":1}. When the key is absent, the reply is
// returned unchanged.
std::string without_duration(std::string reply, std::string_view member) {
  std::string key(1, '"');
  key += member;
  key += "\":";
  const auto at = reply.find(key);
  if (at == std::string::npos) return reply;
  auto end = at + key.size();
  while (end < reply.size() && reply[end] >= '0' && reply[end] <= '9') ++end;
  std::string out = reply.substr(0, at + key.size());
  out += '0';
  out += std::string_view(reply).substr(end);
  return out;
}

}  // namespace larkspan::testing
