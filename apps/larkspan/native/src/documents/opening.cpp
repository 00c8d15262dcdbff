// Opening documents: files read from disk and decoded, pasted texts, texts replaced in place and
// files read again.
#include "documents/opening.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "documents/access.h"
#include "documents/encoding.h"
#include "documents/watching.h"
#include "dravik/index.h"
#include "host/os_error.h"
#include "support/white_space.h"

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

// Zeros that stand in for a hole of a sparse file. Never written, so all its pages are the
// system's one zero page.
constexpr std::size_t kHoleBlock = std::size_t{1} << 20;
char hole_zeros[kHoleBlock];

// Reads bytes of `fd` from `offset` into `buffer`: up to `length`, and at least one unless the
// file ends there. A hole of a sparse file is given as zeros without being read, and a read stops
// where a hole starts: reading a hole fills the system's file cache with zero pages, which costs
// seconds for a file of gigabytes.
support::Result<std::string_view> read_at(int fd, std::uint64_t offset, std::size_t length,
                                          std::string& buffer) {
  const auto at = static_cast<off_t>(offset);
  // Both seeks fail (EINVAL) where the file system cannot tell; the file is then read as it is.
  const off_t data = ::lseek(fd, at, SEEK_DATA);
  std::optional<std::uint64_t> hole_end;
  if (data > at) {
    hole_end = static_cast<std::uint64_t>(data);
  } else if (data < 0 && errno == ENXIO) {  // no data from here on: a hole to the end, or the end
    struct stat st {};
    if (fstat(fd, &st) != 0)
      return support::error("cannot read file: " + host::os_error_text(errno));
    hole_end = std::max(offset, static_cast<std::uint64_t>(st.st_size));
  }
  if (hole_end) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>({length, *hole_end - offset, kHoleBlock}));
    return std::string_view(hole_zeros, n);
  }
  if (data == at) {
    const off_t hole = ::lseek(fd, at, SEEK_HOLE);
    if (hole > at) length = static_cast<std::size_t>(std::min<std::uint64_t>(length, hole - at));
  }
  buffer.resize(length);
  std::size_t filled = 0;
  while (filled < length) {
    const ssize_t got = ::pread(fd, buffer.data() + filled, length - filled, at + filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return support::error("cannot read file: " + host::os_error_text(errno));
    }
    if (got == 0) break;  // the file is shorter now than its status said
    filled += static_cast<std::size_t>(got);
  }
  return std::string_view(buffer.data(), filled);
}

// Reads an open file: its status gives the size; a UTF-8 file keeps its bytes as they are, any
// other is decoded into an owned UTF-8 copy without its byte-order mark. Only the sample is read
// before the encoding is known, and a file that needs decoding is decoded as it is read, so it
// is never held whole beside its decoded text.
support::Result<LoadedText> load_file_text(const File& file) {
  struct stat st {};
  if (fstat(file.fd(), &st) != 0)
    return support::error("cannot stat file: " + host::os_error_text(errno));
  // The path may have been swapped for something else since its status was read.
  if (!S_ISREG(st.st_mode)) return support::error("path is not a regular file");
  LoadedText loaded;
  loaded.size_bytes = static_cast<std::uint64_t>(st.st_size);
  if (loaded.size_bytes >= kFileLimit) return support::error(std::string(kFileTooLarge));
  std::string buffer;
  const auto sample_length =
      static_cast<std::size_t>(std::min<std::uint64_t>(loaded.size_bytes, encoding::kSampleBytes));
  std::string sample;
  while (sample.size() < sample_length) {
    auto piece = read_at(file.fd(), sample.size(), sample_length - sample.size(), buffer);
    if (!piece) return support::error(std::move(piece).error());
    if (piece->empty()) break;
    sample += *piece;
  }

  std::uint64_t skip = 0;
  std::string encoding;
  if (auto bom = encoding::sniff_bom(sample)) {
    encoding = bom->encoding;
    skip = bom->length;
  } else {
    encoding = encoding::detect(sample);
    if (encoding == "UTF-8") {
      auto snapshot = DocumentText::snapshot(file.fd(), loaded.size_bytes);
      if (!snapshot) return support::error(std::move(snapshot).error());
      loaded.text = std::move(snapshot).value();
      loaded.encoding = std::move(encoding);
      return loaded;
    }
  }
  const std::uint64_t body = loaded.size_bytes > skip ? loaded.size_bytes - skip : 0;
  auto decoded =
      encoding::decode_pieces(body, encoding, [&](std::uint64_t offset, std::size_t length) {
        return read_at(file.fd(), skip + offset, length, buffer);
      });
  if (!decoded) return support::error(std::move(decoded).error());
  loaded.text = DocumentText::owned(std::move(decoded).value());
  loaded.encoding = std::move(encoding);
  return loaded;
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

// The expanded tree over a new parse: the ids of `keep` below the new node count plus 0, none
// without a node table; counted for the new table.
dravik::ExpandedTree expanded_for(const ParsedText& parsed, const dravik::ExpandedSet& keep) {
  dravik::ExpandedTree tree;
  if (!parsed.index || parsed.index->nodes.empty()) return tree;
  const auto count = static_cast<std::uint32_t>(parsed.index->nodes.size());
  dravik::ExpandedSet& expanded = tree.reset_set();
  expanded = keep;
  expanded.erase_if([count](std::uint32_t id) { return id >= count; });
  expanded.insert(0);
  tree.prepare(parsed.index->nodes);
  return tree;
}

DocumentInfo info_of(std::uint32_t id, const Document& doc,
                     std::optional<dravik::ParseError> parse_error) {
  DocumentInfo info;
  info.id = id;
  info.metadata = metadata_of(doc);
  info.parse_error = std::move(parse_error);
  return info;
}

FileStamp stamp_of(const struct stat& st) {
  FileStamp stamp;
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.modified = st.st_mtim;
  stamp.changed = st.st_ctim;
  return stamp;
}

// Whether `path` still leads to the very file that was read ahead, unchanged since.
bool still_current(std::string_view path, const PreparedOpen& ahead) {
  auto resolved = canonical_path(path);
  if (!resolved || *resolved != ahead.canonical) return false;
  struct stat st {};
  return stat(ahead.canonical.c_str(), &st) == 0 && stamp_of(st) == ahead.stamp;
}

}  // namespace

support::Result<PreparedOpen> prepare_file(std::string_view path, PagesAheadUse pages) {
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
  // What was read is what the descriptor holds; a later change of the path shows against it.
  struct stat read_st {};
  if (fstat(file.fd(), &read_st) != 0)
    return support::error("cannot stat file: " + host::os_error_text(errno));
  const dravik::DocumentFormat format = dravik::format_from_name(text_path);
  PreparedOpen prepared;
  prepared.built = build_document(std::move(text_path), std::move(loaded->text), loaded->size_bytes,
                                  std::move(loaded->encoding), format, canonical.native(), pages);
  prepared.canonical = canonical;
  prepared.stamp = stamp_of(read_st);
  return prepared;
}

namespace {

// A file read ahead, kept only while it is still the file at `path`.
std::optional<PreparedOpen> current_or_none(std::string_view path,
                                            std::optional<PreparedOpen> ahead) {
  if (ahead && !still_current(path, *ahead)) {
    drop_document(std::move(ahead->built.doc));
    ahead.reset();
  }
  return ahead;
}

support::Result<DocumentInfo> insert_and_watch(AppState& state, PreparedOpen prepared) {
  const std::filesystem::path canonical = prepared.canonical;
  auto info = insert_built(state, std::move(prepared.built));
  if (info) {
    // The document is in the store now: nothing here may fail the open. A holder that throws
    // leaves its lock poisoned, which is all the failure does.
    try {
      watch_file(state, canonical, info->id);
    } catch (...) {
    }
  }
  return info;
}

}  // namespace

support::Result<DocumentInfo> open_file(AppState& state, std::string_view path) {
  std::optional<PreparedOpen> ahead = current_or_none(path, state.opens_ahead.take(path));
  support::Result<PreparedOpen> prepared =
      ahead ? support::Result<PreparedOpen>(std::move(*ahead)) : prepare_file(path);
  if (!prepared) return support::error(std::move(prepared).error());
  return insert_and_watch(state, std::move(prepared).value());
}

std::optional<support::Result<DocumentInfo>> open_read_ahead(AppState& state,
                                                             std::string_view path) {
  std::optional<PreparedOpen> ahead = current_or_none(path, state.opens_ahead.take_ready(path));
  if (!ahead) return std::nullopt;
  return insert_and_watch(state, std::move(*ahead));
}

support::Result<DocumentInfo> open_pasted_text(AppState& state, std::string_view name,
                                               DocumentText text) {
  if (support::is_blank(text.bytes())) return support::error("nothing to open: the text is empty");
  if (text.size() > encoding::kMaxTextBytes) return support::error(std::string(kTextTooLarge));
  std::string doc_name = support::is_blank(name) ? std::string("pasted.json") : std::string(name);
  const dravik::DocumentFormat format = dravik::format_from_name(doc_name);
  const std::uint64_t size = text.size();
  return insert_document(state, std::move(doc_name), std::move(text), size, "UTF-8", format);
}

namespace {

// What an edit or a reload takes from its document when it begins.
struct EditStart {
  std::uint64_t ticket = 0;
  dravik::DocumentFormat format = dravik::DocumentFormat::json;
  std::string path;              // the file a reload reads
  dravik::ExpandedSet expanded;  // the ids a reload keeps
};

support::Result<EditStart> begin_edit(AppState& state, std::uint32_t id, bool reload) {
  return with_document(state, id, [&](Document& doc) -> support::Result<EditStart> {
    EditStart start;
    start.ticket = ++doc.edits_begun;
    start.format = doc.format;
    if (reload) {
      // A file is reopened by its own name; pasted text only has the name it was given.
      start.path = doc.file_path.empty() ? doc.path : doc.file_path;
      start.expanded = doc.expanded.set();
    }
    return start;
  });
}

ParsedText run_parse(const ParseStep& parse, std::string_view text, dravik::DocumentFormat format) {
  return parse ? parse(text, format) : parse_text(text, format);
}

// The new contents of an edit or a reload, parsed and counted without the lock.
struct NewContents {
  DocumentText text;
  ParsedText parsed;
  dravik::ExpandedTree expanded;
  std::uint64_t size_bytes = 0;
  std::string encoding;
  // The expanded ids `expanded` was made from; a reload counts again when they changed meanwhile.
  dravik::ExpandedSet kept;
  bool keep = false;
};

// Puts the new contents in, unless the document is gone or an edit begun later has put its own
// in already. What leaves the document, and what is not put in, is released after the lock.
support::Result<DocumentInfo> finish_edit(AppState& state, std::uint32_t id, const EditStart& start,
                                          NewContents& next) {
  ReplacedContents old;
  return with_document(state, id, [&](Document& doc) -> support::Result<DocumentInfo> {
    if (start.ticket <= doc.edit_applied) return info_of(id, doc, std::nullopt);
    doc.edit_applied = start.ticket;
    if (next.keep && doc.expanded.set() != next.kept) {
      next.expanded = expanded_for(next.parsed, doc.expanded.set());
    }
    auto parse_error = std::move(next.parsed.parse_error);
    old = replace_contents(doc, std::move(next.text), std::move(next.parsed),
                           std::move(next.expanded), next.size_bytes, std::move(next.encoding));
    return info_of(id, doc, std::move(parse_error));
  });
}

}  // namespace

support::Result<DocumentInfo> replace_text(AppState& state, std::uint32_t id, DocumentText text,
                                           const ParseStep& parse) {
  if (text.size() > encoding::kMaxTextBytes) return support::error(std::string(kTextTooLarge));
  auto start = begin_edit(state, id, /*reload=*/false);
  if (!start) return support::error(std::move(start).error());
  NewContents next;
  next.size_bytes = text.size();
  next.text = std::move(text);
  next.parsed = run_parse(parse, next.text.bytes(), start->format);
  next.expanded = expanded_for(next.parsed, {});
  next.encoding = "UTF-8";
  return finish_edit(state, id, *start, next);
}

support::Result<DocumentInfo> reload_file(AppState& state, std::uint32_t id,
                                          const ParseStep& parse) {
  auto start = begin_edit(state, id, /*reload=*/true);
  if (!start) return support::error(std::move(start).error());
  // The name of pasted text may hold a NUL, which would name another file.
  const std::string& path = start->path;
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
  NewContents next;
  next.text = std::move(loaded->text);
  next.parsed = run_parse(parse, next.text.bytes(), start->format);
  next.kept = std::move(start->expanded);
  next.keep = true;
  next.expanded = expanded_for(next.parsed, next.kept);
  next.size_bytes = loaded->size_bytes;
  next.encoding = std::move(loaded->encoding);
  return finish_edit(state, id, *start, next);
}

}  // namespace larkspan
