// Opening, pasting, updating and reloading documents.
#include "commands/open_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>

#include "commands/access.h"
#include "commands/document_store.h"
#include "commands/encoding.h"
#include "commands/reply.h"
#include "dravik/index.h"
#include "host/os_error.h"

namespace larkspan {
namespace {

constexpr std::uint64_t kFileLimit = std::uint64_t{1} << 32;
constexpr std::string_view kFileTooLarge = "file is larger than the 4 GiB limit";
constexpr std::string_view kTextTooLarge = "text is larger than the 4 GiB limit";

// Opened with O_NONBLOCK, so that a named pipe put in a file's place cannot block the open;
// regular files read as usual.
class File {
 public:
  explicit File(int fd) : fd_(fd) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

struct LoadedText {
  DocumentText text;
  std::string encoding;
  std::uint64_t size_bytes = 0;
};

// Reads an open file: its status gives the size; a UTF-8 file keeps its bytes as they are, any
// other is decoded into an owned UTF-8 copy without its byte-order mark.
support::Result<LoadedText> load_file_text(const File& file) {
  struct stat st {};
  if (fstat(file.fd(), &st) != 0)
    return support::error("cannot stat file: " + host::os_error_text(errno));
  // The path may have been swapped for something else since its status was read.
  if (!S_ISREG(st.st_mode)) return support::error("path is not a regular file");
  LoadedText loaded;
  loaded.size_bytes = static_cast<std::uint64_t>(st.st_size);
  if (loaded.size_bytes >= kFileLimit) return support::error(std::string(kFileTooLarge));
  auto snapshot = DocumentText::snapshot(file.fd(), loaded.size_bytes);
  if (!snapshot) return support::error(std::move(snapshot).error());
  const std::string_view bytes = snapshot->bytes();

  std::string_view body = bytes;
  std::string encoding;
  if (auto bom = encoding::sniff_bom(bytes)) {
    encoding = bom->encoding;
    body.remove_prefix(bom->length);
  } else {
    encoding = encoding::detect(bytes.substr(0, encoding::kSampleBytes));
    if (encoding == "UTF-8") {
      loaded.text = std::move(snapshot).value();
      loaded.encoding = std::move(encoding);
      return loaded;
    }
  }
  auto decoded = encoding::decode(body, encoding);
  if (!decoded) return support::error(std::move(decoded).error());
  loaded.text = DocumentText::owned(std::move(decoded).value());
  loaded.encoding = std::move(encoding);
  return loaded;  // the snapshot of the raw bytes is released here
}

bool has_nul(std::string_view path) {
  return path.find('\0') != std::string_view::npos;
}

// The absolute path with every symbolic link, "." and ".." resolved, or the system's error text.
// realpath itself, so that an empty path is "not found" like any other missing file.
support::Result<std::filesystem::path> canonical_path(std::string_view path) {
  struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
  };
  const std::unique_ptr<char, FreeDeleter> resolved(::realpath(std::string(path).c_str(), nullptr));
  if (!resolved) return support::error(host::os_error_text(errno));
  return std::filesystem::path(resolved.get());
}

// Path text of a canonical path: bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path) {
  const std::string& raw = path.native();
  if (dravik::is_valid_utf8(raw)) return raw;
  auto decoded = encoding::decode(raw, "UTF-8");
  return decoded ? std::move(decoded).value() : raw;
}

// Hands the file's folder to the watcher (once per folder) and records the path for change
// events. Never fails the open: each failure only skips what depends on it.
void watch_file(AppState& state, const std::filesystem::path& path, std::uint32_t id) {
  if (path.has_parent_path()) {
    auto dirs = state.watched_dirs.lock();
    if (dirs.poisoned()) return;  // no watching, no path entry either
    const std::filesystem::path dir = path.parent_path();
    if (!dirs->contains(dir)) {
      auto watcher = state.watcher.lock();
      if (!watcher.poisoned() && *watcher) {
        if ((*watcher)->watch(dir)) dirs->insert(dir);
      }
    }
  }
  auto ids = state.path_ids.lock();
  if (ids.poisoned()) return;
  (*ids)[path] = id;
}

// Unicode White_Space, as UTF-8.
bool is_blank(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20) {
      ++i;
      continue;
    }
    auto rest = text.substr(i);
    auto starts = [&](std::string_view s) { return rest.starts_with(s); };
    if (starts("\xC2\x85") || starts("\xC2\xA0")) {
      i += 2;
      continue;
    }
    if (starts("\xE1\x9A\x80") || starts("\xE2\x80\xA8") || starts("\xE2\x80\xA9") ||
        starts("\xE2\x80\xAF") || starts("\xE2\x81\x9F") || starts("\xE3\x80\x80")) {
      i += 3;
      continue;
    }
    // U+2000 to U+200A: E2 80 80 to E2 80 8A.
    if (rest.size() >= 3 && c == 0xE2 && static_cast<unsigned char>(rest[1]) == 0x80 &&
        static_cast<unsigned char>(rest[2]) >= 0x80 &&
        static_cast<unsigned char>(rest[2]) <= 0x8A) {
      i += 3;
      continue;
    }
    return false;
  }
  return true;
}

// Expanded ids after a new parse: {0} for a fresh set, or the old ids below the node count
// plus 0 when `keep` is given.
void reset_expanded(Document& doc, bool keep) {
  const std::uint32_t count = doc.node_count();
  // The row counts belong to the old node table; they are built again for the new one.
  dravik::ExpandedSet& expanded = doc.expanded.reset_set();
  if (count == 0) {
    expanded.clear();
    return;
  }
  if (keep) {
    expanded.erase_if([count](std::uint32_t id) { return id >= count; });
  } else {
    expanded.clear();
  }
  expanded.insert(0);
}

DocumentInfo info_of(std::uint32_t id, const Document& doc,
                     std::optional<dravik::ParseError> parse_error) {
  DocumentInfo info;
  info.id = id;
  info.metadata = metadata_of(doc);
  info.parse_error = std::move(parse_error);
  return info;
}

}  // namespace

namespace commands {

Reply open_document(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(path, args.text("path"));
  // A NUL would cut the path short in every system call and name another file.
  if (has_nul(path)) return support::error("cannot open path: " + host::os_error_text(EINVAL));
  auto resolved = canonical_path(path);
  if (!resolved) return support::error("cannot open path: " + resolved.error());
  const std::filesystem::path canonical = std::move(resolved).value();
  struct stat st {};
  if (stat(canonical.c_str(), &st) != 0) {
    return support::error("cannot read file metadata: " + host::os_error_text(errno));
  }
  if (!S_ISREG(st.st_mode)) return support::error("path is not a regular file");
  if (st.st_size == 0) return support::error("file is empty");
  if (static_cast<std::uint64_t>(st.st_size) >= kFileLimit)
    return support::error(std::string(kFileTooLarge));
  std::string text_path = path_text(canonical);

  File file(::open(canonical.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.fd() < 0) return support::error("cannot open file: " + host::os_error_text(errno));
  auto loaded = load_file_text(file);
  if (!loaded) return support::error(std::move(loaded).error());
  const dravik::DocumentFormat format = dravik::format_from_name(text_path);
  auto info =
      insert_document(state, std::move(text_path), std::move(loaded->text), loaded->size_bytes,
                      std::move(loaded->encoding), format, canonical.native());
  if (info) {
    // The document is in the store now: nothing here may fail the open. A holder that throws
    // leaves its lock poisoned, which is all the failure does.
    try {
      watch_file(state, canonical, info->id);
    } catch (...) {
    }
  }
  return write_document_info(info);
}

Reply open_text(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(name, args.text("name"));
  LARKSPAN_TRY(text, args.text("text"));
  if (is_blank(text)) return support::error("nothing to open: the text is empty");
  if (text.size() > encoding::kMaxTextBytes) return support::error(std::string(kTextTooLarge));
  std::string doc_name = is_blank(name) ? std::string("pasted.json") : std::string(name);
  const dravik::DocumentFormat format = dravik::format_from_name(doc_name);
  const std::uint64_t size = text.size();
  auto info = insert_document(state, std::move(doc_name), DocumentText::owned(std::string(text)),
                              size, "UTF-8", format);
  return write_document_info(info);
}

Reply update_text(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(id, args.u32("id"));
  LARKSPAN_TRY(text, args.text("text"));
  if (text.size() > encoding::kMaxTextBytes) return support::error(std::string(kTextTooLarge));
  auto info = with_document(state, id, [&](Document& doc) -> support::Result<DocumentInfo> {
    DocumentText owned = DocumentText::owned(std::string(text));
    ParsedText parsed = parse_text(owned.bytes(), doc.format);
    auto parse_error = std::move(parsed.parse_error);
    replace_contents(doc, std::move(owned), std::move(parsed), text.size(), "UTF-8");
    reset_expanded(doc, /*keep=*/false);
    return info_of(id, doc, std::move(parse_error));
  });
  return write_document_info(info);
}

Reply reload_document(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(id, args.u32("id"));
  auto info = with_document(state, id, [&](Document& doc) -> support::Result<DocumentInfo> {
    // A file is reopened by its own name; pasted text only has the name it was given, which may
    // hold a NUL that would name another file.
    const std::string& path = doc.file_path.empty() ? doc.path : doc.file_path;
    if (has_nul(path)) return support::error("cannot reopen file: " + host::os_error_text(EINVAL));
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
      return support::error("cannot reopen file: " + host::os_error_text(errno));
    }
    if (!S_ISREG(st.st_mode)) return support::error("path is not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) >= kFileLimit) {
      return support::error(std::string(kFileTooLarge));
    }
    File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.fd() < 0) return support::error("cannot reopen file: " + host::os_error_text(errno));
    auto loaded = load_file_text(file);
    if (!loaded) return support::error(std::move(loaded).error());
    ParsedText parsed = parse_text(loaded->text.bytes(), doc.format);
    auto parse_error = std::move(parsed.parse_error);
    replace_contents(doc, std::move(loaded->text), std::move(parsed), loaded->size_bytes,
                     std::move(loaded->encoding));
    reset_expanded(doc, /*keep=*/true);
    return info_of(id, doc, std::move(parse_error));
  });
  return write_document_info(info);
}

}  // namespace commands
}  // namespace larkspan
