// The scanner: one pass, a cursor, a heap stack of open containers. String bodies are skipped a
// block at a time (SSE2 where the target has it, 8-byte words elsewhere); everything else goes
// byte by byte. Both string skippers stop at exactly the byte the plain loop would stop at.
#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "dravik/parse.h"
#include "scan_skip.h"
#include "utf8.h"

namespace dravik {
namespace {

struct Frame {
  std::uint32_t node;
  std::uint32_t count;  // children read so far
  bool is_object;
};

// A byte as the code point of the same value, in UTF-8 (so 0xEF shows as "ï").
std::string latin1_char(std::uint8_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

// Large tables are filled front to back exactly once; on Linux, ask for transparent huge pages
// over their reserved range so that filling them takes one page fault per 2 MiB instead of one
// per 4 KiB (page faults dominate a cold scan of a large document). A hint only: failure just
// costs speed, and nothing is touched here.
void hint_huge_pages([[maybe_unused]] const void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  if (bytes < 2 * kHuge) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHuge - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

#define DRAVIK_INLINE [[gnu::always_inline]] inline
#define DRAVIK_COLD [[gnu::noinline, gnu::cold]]

template <bool kSimd>
class Scanner {
 public:
  explicit Scanner(std::span<const std::uint8_t> bytes) : p_(bytes.data()), n_(bytes.size()) {}

  [[gnu::flatten]] ScanResult run() {
    if (n_ > 0xFFFFFFFFull) {
      return support::Error<ParseError>{ParseError{std::string(kTooLargeMessage), 0, 1, 1}};
    }
    // Reserve by estimate: dense documents (numbers, short strings) average 7 bytes or more per
    // value, pretty text a line per 20 bytes or more. Pages are touched only as they fill, so an
    // overestimate costs address space only; the cap (4.5 GiB of nodes) keeps that bounded while
    // sparing documents up to about 800 MB the copy of a doubling. Past it the tables double.
    nodes_.reserve(std::min<std::size_t>(n_ / 6 + 16, std::size_t{1} << 27));
    lines_.reserve(std::min<std::size_t>(n_ / 16 + 16, std::size_t{1} << 26));
    hint_huge_pages(nodes_.data(), nodes_.capacity() * sizeof(Node));
    hint_huge_pages(lines_.data(), lines_.capacity() * sizeof(std::uint32_t));
    lines_.push_back(0);

    skip_whitespace();
    if (pos_ >= n_) return fail("empty input", pos_);
    if (!parse_value(KeyRef::none(), kNoNode, 0)) return take_error();
    while (!stack_.empty()) {
      if (!container_step()) return take_error();
    }
    skip_whitespace();
    if (pos_ < n_) return fail("trailing characters after top-level value", pos_);

    // Give back a grossly over-estimated reservation; copying a quarter is cheap.
    if (nodes_.size() * 4 < nodes_.capacity()) nodes_.shrink_to_fit();
    return DocumentIndex{std::move(nodes_), std::move(lines_)};
  }

 private:
  DRAVIK_INLINE void skip_whitespace() {
    if (pos_ < n_ && p_[pos_] > ' ') return;  // the common case in minified text
    skip_whitespace_run();
  }

  void skip_whitespace_run() {
    while (pos_ < n_) {
      const std::uint8_t c = p_[pos_];
      if (c > ' ') return;
      if (c == ' ') {
        pos_ = skip_spaces<kSimd>(p_, pos_ + 1, n_);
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
      node.child_count = top.count;
      node.subtree_end = static_cast<std::uint32_t>(nodes_.size());
      stack_.pop_back();
      return true;
    }
    if (top.count > 0) {
      if (c != ',')
        return set_error(top.is_object ? "expected `,` or `}`" : "expected `,` or `]`", pos_);
      ++pos_;
      skip_whitespace();
    }
    const std::uint32_t parent = top.node;
    const auto depth = static_cast<std::uint32_t>(stack_.size());
    const std::uint32_t index = top.count;
    // parse_value may push and so move the stack: count the child first (a failure ends the
    // scan anyway).
    ++top.count;
    if (!top.is_object) return parse_value(KeyRef::index(index), parent, depth);

    if (pos_ >= n_) return set_error("expected object key", pos_);
    if (p_[pos_] != '"') return set_error("expected string key", pos_);
    const std::size_t key_start = pos_;
    if (!scan_string()) return false;
    const std::size_t key_end = pos_;
    skip_whitespace();
    if (pos_ >= n_ || p_[pos_] != ':') return set_error("expected `:` after object key", pos_);
    ++pos_;
    return parse_value(
        KeyRef::key(static_cast<std::uint32_t>(key_start), static_cast<std::uint32_t>(key_end)),
        parent, depth);
  }

  DRAVIK_INLINE bool parse_value(KeyRef key, std::uint32_t parent, std::uint32_t depth) {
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
        make_room(nodes_);
        nodes_.push_back(Node{key, static_cast<std::uint32_t>(start), 0, parent, id + 1, 0, depth,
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
        return character_error(c, start);
    }
    make_room(nodes_);
    nodes_.push_back(Node{key, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(pos_),
                          parent, id + 1, 0, depth, kind});
    return true;
  }

  // Cursor on the opening quote; on success it ends just past the closing quote.
  DRAVIK_INLINE bool scan_string() {
    const std::size_t open = pos_;
    std::size_t q = pos_ + 1;
    for (;;) {
      q = find_string_special<kSimd>(p_, q, n_);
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

  DRAVIK_INLINE bool scan_number() {
    const std::size_t start = pos_;
    std::size_t q = pos_;
    if (p_[q] == '-') ++q;
    if (q >= n_ || !is_digit_byte(p_[q])) return set_error("invalid number", start);
    if (p_[q++] != '0') q = skip_digits<kSimd>(p_, q, n_);
    if (q < n_ && p_[q] == '.') {
      ++q;
      if (q >= n_ || !is_digit_byte(p_[q])) {
        return set_error("invalid number: expected digit after '.'", q);
      }
      q = skip_digits<kSimd>(p_, q + 1, n_);
    }
    if (q < n_ && (p_[q] == 'e' || p_[q] == 'E')) {
      ++q;
      if (q < n_ && (p_[q] == '+' || p_[q] == '-')) ++q;
      if (q >= n_ || !is_digit_byte(p_[q])) {
        return set_error("invalid number: expected digit in exponent", q);
      }
      q = skip_digits<kSimd>(p_, q + 1, n_);
    }
    pos_ = q;
    return true;
  }

  DRAVIK_INLINE bool expect_literal(const char* word, std::size_t len) {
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

  ScanResult take_error() {
    const LineColumn at = line_column_of(lines_, error_offset_);
    return support::Error<ParseError>{
        ParseError{std::move(error_message_), error_offset_, at.line, at.column}};
  }

  const std::uint8_t* p_;
  std::size_t n_;
  std::size_t pos_ = 0;
  // Past the estimate a table doubles here rather than inside push_back, so that the new block
  // gets the huge-page hint too.
  template <typename T>
  DRAVIK_INLINE static void make_room(std::vector<T>& table) {
    if (table.size() == table.capacity()) [[unlikely]]
      grow(table);
  }
  template <typename T>
  DRAVIK_COLD static void grow(std::vector<T>& table) {
    table.reserve(table.capacity() * 2 + 16);
    hint_huge_pages(table.data(), table.capacity() * sizeof(T));
  }

  std::vector<Node> nodes_;
  std::vector<std::uint32_t> lines_;
  std::vector<Frame> stack_;
  std::string error_message_;
  std::size_t error_offset_ = 0;
};

}  // namespace

ScanResult scan_document(std::span<const std::uint8_t> bytes) {
  return Scanner<kHaveSimdSkip>(bytes).run();
}
ScanResult scan_document(std::string_view bytes) {
  return scan_document(as_bytes(bytes));
}

namespace detail {
ScanResult scan_document_portable(std::span<const std::uint8_t> bytes) {
  return Scanner<false>(bytes).run();
}
}  // namespace detail

}  // namespace dravik
