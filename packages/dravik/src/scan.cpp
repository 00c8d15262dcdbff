// The scanner's entry points, and the byte-by-byte scanner: one pass, a cursor, a heap stack of
// open containers. The fast path (scan_indexed.cpp) builds the table from a block index and
// hands any input it rejects to this scanner, which places the error. String bodies are skipped
// a block at a time here too (SSE2 where the target has it, 8-byte words elsewhere); everything
// else goes byte by byte. Both string skippers stop at exactly the byte the plain loop would
// stop at.
#include <cstdint>
#include <cstring>

#include "dravik/parse.h"
#include "scan_index.h"
#include "scan_indexed.h"
#include "scan_tables.h"
#include "support/byte_skip.h"
#include "support/string_body.h"
#include "support/text_size.h"

namespace dravik {
namespace {

using namespace scan_detail;

// Adds nodes in document order and keeps one Frame per open container instead of recursing. A
// container node is added with end 0 when opened, and its frame fills in the rest when it closes.
// Each failure stores a message and a byte offset. take_error turns the offset into a line and
// column.
template <bool kSimd>
class Scanner {
 public:
  // Stores only a pointer and a length, so the bytes must outlive run().
  explicit Scanner(std::span<const std::uint8_t> bytes) : p_(bytes.data()), n_(bytes.size()) {}

  [[gnu::flatten]] ScanResult run() {
    if (n_ > support::kMaxTextBytes) {
      return support::Error<ParseError>{ParseError{std::string(kTooLargeMessage), 0, 1, 1}};
    }
    reserve_tables(n_, nodes_, lines_);
    lines_.push_back(0);

    skip_whitespace();
    if (pos_ >= n_) return fail("empty input", pos_);
    // An opening bracket only pushes a frame and returns, so the loop below parses the container's
    // contents.
    if (!parse_value(KeyRef::none(), kNoNode)) return take_error();
    while (!stack_.empty()) {
      if (!container_step()) return take_error();
    }
    skip_whitespace();
    if (pos_ < n_) return fail("trailing characters after top-level value", pos_);

    trim_tables(nodes_);
    return DocumentIndex{std::move(nodes_), std::move(lines_)};
  }

 private:
  DRAVIK_INLINE void skip_whitespace() {
    // Every byte above ' ', including those from 0x80 up, ends the skip at once.
    if (pos_ < n_ && p_[pos_] > ' ') return;  // the common case in minified text
    skip_whitespace_run();
  }

  // A run of spaces is skipped in bulk from the byte after the first one. Any control byte other
  // than tab, CR or LF stops the skip, and the caller rejects it as an unexpected character.
  void skip_whitespace_run() {
    while (pos_ < n_) {
      const std::uint8_t c = p_[pos_];
      if (c > ' ') return;
      if (c == ' ') {
        pos_ = support::skip_spaces<kSimd>(p_, pos_ + 1, n_);
      } else if (c == '\n') {
        ++pos_;
        make_room(lines_);
        lines_.push_back(static_cast<std::uint32_t>(pos_));
      } else if (c == '\t' || c == '\r') {
        ++pos_;
      } else {
        return;
      }
    }
  }

  // Each call either closes the top container or reads one child, plus the comma before any child
  // after the first. For "[1,2]", the calls read 1, then ",2", then "]", which closes the array
  // with a child count of 2.
  DRAVIK_INLINE bool container_step() {
    Frame& top = stack_.back();
    skip_whitespace();
    if (pos_ >= n_) return set_error("unexpected end of input inside container", pos_);
    const std::uint8_t c = p_[pos_];
    const std::uint8_t close = top.is_object ? '}' : ']';
    if (c == close) {
      ++pos_;
      Node& node = nodes_[top.node];
      node.end = static_cast<std::uint32_t>(pos_);
      node.set_child_count(top.count);
      // Every descendant has been added by now, so the table size is the id just past the subtree.
      // Sibling walks jump to it.
      node.subtree_end = static_cast<std::uint32_t>(nodes_.size());
      stack_.pop_back();
      return true;
    }
    // With "[1,]", the comma is consumed and parse_value then rejects "]" as an unexpected
    // character.
    if (top.count > 0) {
      if (c != ',')
        return set_error(top.is_object ? "expected `,` or `}`" : "expected `,` or `]`", pos_);
      ++pos_;
      skip_whitespace();
    }
    const std::uint32_t parent = top.node;
    const std::uint32_t index = top.count;
    // parse_value may push and so move the stack: count the child first (a failure ends the
    // scan anyway).
    ++top.count;
    if (!top.is_object) return parse_value(KeyRef::index(index), parent);

    if (pos_ >= n_) return set_error("expected object key", pos_);
    if (p_[pos_] != '"') return set_error("expected string key", pos_);
    // The key range runs from the opening quote to just past the closing quote, so readers of the
    // table strip one byte at each end.
    const std::size_t key_start = pos_;
    if (!scan_string()) return false;
    const std::size_t key_end = pos_;
    skip_whitespace();
    if (pos_ >= n_ || p_[pos_] != ':') return set_error("expected `:` after object key", pos_);
    ++pos_;
    return parse_value(
        KeyRef::key(static_cast<std::uint32_t>(key_start), static_cast<std::uint32_t>(key_end)),
        parent);
  }

  // Each value gets the next table id. A container is completed later by container_step, while a
  // scalar's end is the cursor after its scan.
  DRAVIK_INLINE bool parse_value(KeyRef key, std::uint32_t parent) {
    skip_whitespace();
    if (pos_ >= n_) return set_error("unexpected end of input", pos_);
    const std::size_t start = pos_;
    const auto id = static_cast<std::uint32_t>(nodes_.size());
    NodeKind kind;
    const std::uint8_t c = p_[pos_];
    switch (c) {
      case '"':
        if (!scan_string()) return false;
        kind = NodeKind::string;
        break;
      case '{':
      case '[':
        ++pos_;
        nodes_.push_back(Node{key, static_cast<std::uint32_t>(start), 0, parent, id + 1, 0,
                              c == '{' ? NodeKind::object : NodeKind::array});
        stack_.push_back(Frame{id, 0, c == '{'});
        return true;
      case 't':
        if (!expect_literal("true", 4)) return false;
        kind = NodeKind::boolean;
        break;
      case 'f':
        if (!expect_literal("false", 5)) return false;
        kind = NodeKind::boolean;
        break;
      case 'n':
        if (!expect_literal("null", 4)) return false;
        kind = NodeKind::null;
        break;
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        if (!scan_number()) return false;
        kind = NodeKind::number;
        break;
      default:
        // A byte that cannot start any value is reported at its own offset.
        return character_error(c, start);
    }
    nodes_.push_back(Node{key, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(pos_),
                          parent, id + 1, 0, kind});
    return true;
  }

  // Cursor on the opening quote; on success it ends just past the closing quote.
  DRAVIK_INLINE bool scan_string() {
    // string_body_end jumps over ordinary bytes to the next byte that needs a look. Unterminated
    // strings are reported at the opening quote, and a raw control byte at its own offset. Escapes
    // are not checked for validity here.
    const std::size_t open = pos_;
    std::size_t q = pos_ + 1;
    for (;;) {
      q = support::string_body_end<support::StringStop::specials, kSimd>(p_, q, n_);
      if (q >= n_) return set_error("unterminated string", open);
      const std::uint8_t c = p_[q];
      if (c == '"') {
        pos_ = q + 1;
        return true;
      }
      if (c == '\\') {
        if (q + 1 >= n_) return set_error("unterminated escape in string", open);
        q += 2;  // the escaped byte is not looked at, whatever it is
        continue;
      }
      return set_error("control character must be escaped in string", q);
    }
  }

  // A following byte is left for the caller. "012" scans as "0", and "12" then fails as an
  // unexpected character at the container or top level. A lone "-" fails at its start, and "1."
  // fails at the byte after the ".".
  DRAVIK_INLINE bool scan_number() {
    const std::size_t start = pos_;
    std::size_t q = pos_;
    if (p_[q] == '-') ++q;
    if (q >= n_ || !support::is_digit_byte(p_[q])) return set_error("invalid number", start);
    // A leading 0 takes no further integer digits.
    if (p_[q++] != '0') q = support::skip_digits<kSimd>(p_, q, n_);
    if (q < n_ && p_[q] == '.') {
      ++q;
      if (q >= n_ || !support::is_digit_byte(p_[q])) {
        return set_error("invalid number: expected digit after '.'", q);
      }
      q = support::skip_digits<kSimd>(p_, q + 1, n_);
    }
    if (q < n_ && (p_[q] == 'e' || p_[q] == 'E')) {
      ++q;
      if (q < n_ && (p_[q] == '+' || p_[q] == '-')) ++q;
      if (q >= n_ || !support::is_digit_byte(p_[q])) {
        return set_error("invalid number: expected digit in exponent", q);
      }
      q = support::skip_digits<kSimd>(p_, q + 1, n_);
    }
    pos_ = q;
    return true;
  }

  DRAVIK_INLINE bool expect_literal(const char* word, std::size_t len) {
    // The length test comes first, so memcmp never reads past the end. "tru" at the end fails, and
    // the error points at the literal's start.
    if (n_ - pos_ < len || std::memcmp(p_ + pos_, word, len) != 0) return literal_error(word);
    pos_ += len;
    return true;
  }

  // The error paths return false from inline code, so the compiler sees that a failure ends
  // the scan; the message itself is built out of line.
  DRAVIK_INLINE bool literal_error(const char* word) {
    record_literal_error(word);
    return false;
  }

  DRAVIK_INLINE bool character_error(std::uint8_t c, std::size_t offset) {
    record_character_error(c, offset);
    return false;
  }

  DRAVIK_INLINE bool set_error(const char* message, std::size_t offset) {
    record_error(message, offset);
    return false;
  }

  DRAVIK_COLD void record_literal_error(const char* word) {
    record_error(std::string("invalid literal, expected `") + word + "`", pos_);
  }

  DRAVIK_COLD void record_character_error(std::uint8_t c, std::size_t offset) {
    record_error("unexpected character `" + latin1_char(c) + "`", offset);
  }

  DRAVIK_COLD void record_error(const char* message, std::size_t offset) {
    record_error(std::string(message), offset);
  }

  DRAVIK_COLD void record_error(std::string message, std::size_t offset) {
    error_message_ = std::move(message);
    error_offset_ = offset;
  }

  ScanResult fail(const char* message, std::size_t offset) {
    record_error(message, offset);
    return take_error();
  }

  // The offset is mapped through the line starts recorded by the scan.
  ScanResult take_error() {
    const LineColumn at = line_column_of(lines_, error_offset_);
    return support::Error<ParseError>{
        ParseError{std::move(error_message_), error_offset_, at.line, at.column}};
  }

  const std::uint8_t* p_;
  std::size_t n_;
  std::size_t pos_ = 0;
  NodeTable nodes_;
  std::vector<std::uint32_t> lines_;
  // The innermost open container is at the back. container_step always works on it.
  std::vector<Frame> stack_;
  std::string error_message_;
  std::size_t error_offset_ = 0;
};

}  // namespace

// Each overload goes through scan_document_with with the kernel chosen once per process by
// best_scan_kernel.
ScanResult scan_document(std::span<const std::uint8_t> bytes) {
  return detail::scan_document_with(bytes, detail::best_scan_kernel());
}
ScanResult scan_document(std::string_view bytes) {
  return scan_document(as_bytes(bytes));
}
ScanResult scan_document(std::span<const std::uint8_t> bytes, DocumentIndex&& recycled) {
  return detail::scan_document_with(bytes, detail::best_scan_kernel(), std::move(recycled));
}
ScanResult scan_document(std::string_view bytes, DocumentIndex&& recycled) {
  return scan_document(as_bytes(bytes), std::move(recycled));
}
ScanResult scan_document(std::string_view bytes, DocumentIndex&& recycled, ScanProgress& progress) {
  return detail::scan_document_with(as_bytes(bytes), detail::best_scan_kernel(),
                                    std::move(recycled), &progress);
}
// Returns an empty index whose tables are reserved for a text of that many bytes.
DocumentIndex reserve_index(std::size_t bytes) {
  DocumentIndex index;
  scan_detail::reserve_tables(bytes, index.nodes, index.line_starts);
  return index;
}

namespace detail {

// Any kernel value other than the three listed reads "portable".
std::string_view scan_kernel_name(ScanKernel kernel) {
  switch (kernel) {
    case ScanKernel::sse42:
      return "sse42";
    case ScanKernel::avx2:
      return "avx2";
    case ScanKernel::avx512:
      return "avx512";
    default:
      return "portable";
  }
}

std::optional<DocumentIndex> scan_document_indexed(std::span<const std::uint8_t> bytes,
                                                   ScanKernel kernel, DocumentIndex&& recycled,
                                                   ScanProgress* progress) {
  // Input that is too large skips the indexed path, so the byte scanner reports it with its own
  // message.
  if (bytes.size() > support::kMaxTextBytes) return std::nullopt;
  return scan_indexed(bytes, index_blocks_for(kernel), std::move(recycled), progress);
}

// The indexed scan runs first. When it gives nullopt, the byte scanner scans again from scratch
// with fresh tables and either builds the table or places the error. The portable kernel pairs
// with the word-at-a-time string skipping, and every other kernel pairs with
// Scanner<support::kVectorBytes>.
ScanResult scan_document_with(std::span<const std::uint8_t> bytes, ScanKernel kernel,
                              DocumentIndex&& recycled, ScanProgress* progress) {
  if (std::optional<DocumentIndex> index =
          scan_document_indexed(bytes, kernel, std::move(recycled), progress)) {
    return std::move(*index);
  }
  if (kernel == ScanKernel::portable) return Scanner<false>(bytes).run();
  return Scanner<support::kVectorBytes>(bytes).run();
}

// Runs the full path, indexed scan and fallback, with the portable kernel.
ScanResult scan_document_portable(std::span<const std::uint8_t> bytes) {
  return scan_document_with(bytes, ScanKernel::portable);
}

// Skips the indexed path and always runs the byte scanner.
ScanResult scan_document_bytewise(std::span<const std::uint8_t> bytes) {
  return Scanner<support::kVectorBytes>(bytes).run();
}

}  // namespace detail

}  // namespace dravik
