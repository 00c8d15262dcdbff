// The fast scanner. The block index marks every offset where the byte-by-byte scanner would
// stop after skipping whitespace or a string body, so building the table means walking those
// entries, a few kilobytes of input at a time, as the indexer flattens them: a quote's closing
// quote is the next entry, and a number or literal ends where its bytes do (the next byte must
// be whitespace, a comma or a closing bracket, or the end). Any doubt is a rejection; the caller
// then rescans byte by byte, so errors cost nothing here.
#include "scan_indexed.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "scan_tables.h"
#include "support/byte_skip.h"

namespace dravik::detail {
namespace {

using scan_detail::make_room;

#define DRAVIK_INLINE_LAMBDA __attribute__((always_inline))

// The bytes of "true", "null" and the "alse" of "false", as a 32-bit load reads them.
constexpr std::uint32_t word(const char (&w)[5]) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(w[i]);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}
constexpr std::uint32_t kTrue = word("true");
constexpr std::uint32_t kNull = word("null");
constexpr std::uint32_t kAlse = word("alse");
// "true" and "false" as the low bytes of a 64-bit load, and the masks over their lengths.
constexpr std::uint64_t kBooleanWord[2] = {kTrue, (std::uint64_t{kAlse} << 8) | 'f'};
constexpr std::uint64_t kBooleanMask[2] = {0xFFFFFFFFull, 0xFFFFFFFFFFull};

#if defined(__SSE2__)
// The length of the integer at `p` (16 bytes are readable): an optional minus and up to 14
// digits without a leading zero before another digit; 0 when the bytes there start no such run.
// What follows the run is left to the caller, which takes it only when a byte that ends a
// scalar follows (so no point or exponent).
inline std::uint32_t short_integer_length(const std::uint8_t* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i offset = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(9)), offset);
  const auto d = static_cast<std::uint32_t>(_mm_movemask_epi8(digit));
  const std::uint32_t minus = p[0] == '-' ? 1u : 0u;
  const auto run = static_cast<std::uint32_t>(std::countr_zero(~(d >> minus)));
  const std::uint32_t len = minus + run;
  const bool ok = run != 0 && len < 16 && (run == 1 || p[minus] != '0');
  return ok ? len : 0;
}

// The length of the number at `p` (16 bytes are readable), 0 when there is none or its bytes
// break the grammar, 16 when it is longer than 15 bytes. The number is the run
// of bytes from "0123456789.eE+-"; its shape is checked on bit masks of the kinds of bytes, with
// no branch per byte: an optional leading minus, a first digit (a zero then no digit), at most one
// point and one exponent mark, the point before the mark, digits on both sides of the point,
// a digit before the mark and after it (past an optional sign), signs nowhere else, and a digit
// last. `integer` tells whether it has neither point nor exponent.
inline std::uint32_t short_number_length(const std::uint8_t* p, bool& integer) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i offset = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(9)), offset);
  const __m128i point = _mm_cmpeq_epi8(v, _mm_set1_epi8('.'));
  const __m128i mark = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('e'));
  const __m128i sign =
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('+')), _mm_cmpeq_epi8(v, _mm_set1_epi8('-')));
  const auto mask = [](__m128i m) { return static_cast<std::uint32_t>(_mm_movemask_epi8(m)); };
  const std::uint32_t d = mask(digit);
  const std::uint32_t any = d | mask(point) | mask(mark) | mask(sign);
  const auto len = static_cast<std::uint32_t>(std::countr_zero(~any | 0x10000u));
  if (len == 0 || len == 16) return len;  // no number at all (a stray byte), or a long one
  const std::uint32_t in = (1u << len) - 1;
  const std::uint32_t digits = d & in;
  const std::uint32_t pt = mask(point) & in;
  const std::uint32_t e = mask(mark) & in;
  integer = (pt | e) == 0;
  const std::uint32_t minus = p[0] == '-' ? 1u : 0u;  // the first digit's index, too
  const std::uint32_t signs = mask(sign) & in & ~minus;
  const std::uint32_t zero = mask(_mm_cmpeq_epi8(v, _mm_set1_epi8('0')));
  // One branch for the whole shape: each test sets bits only when it fails. Plain bit arithmetic
  // throughout (no flags turned into values), as the validator runs amid many live registers.
  const std::uint32_t sign_after_mark = signs & (e << 1);
  const std::uint32_t after_mark = ((e << 1) & ~sign_after_mark) | (sign_after_mark << 1);
  const std::uint32_t bad = (~digits & (1u << minus)) |               // a first digit
                            (zero & (digits >> 1) & (1u << minus)) |  // no 0 then digit
                            (pt & (pt - 1)) | (e & (e - 1)) |         // one point, one mark
                            (pt & (0u - e)) |                         // point first
                            (((pt << 1) | (pt >> 1) | (e >> 1) | after_mark) & ~digits) |
                            (signs & ~(e << 1)) |           // signs after marks
                            (~digits & (1u << (len - 1)));  // a last digit
  return bad == 0 ? len : 0;
}
#endif

// Bytes that may directly follow a number or a literal.
constexpr auto kEndsScalar = [] {
  struct Table {
    bool ends[256] = {};
  } t;
  for (char c : {' ', '\t', '\r', '\n', ',', ']', '}'})
    t.ends[static_cast<unsigned char>(c)] = true;
  return t;
}();

// The end of the number at `at` (a minus or any byte that starts no other value), 0 when it is
// none or runs into a byte that cannot follow it. Out of line: the builder around it keeps many
// values in registers, and the validator needs its own.
//
// `score`, when given, rises with every integer among the numbers it is kept for and falls four
// times as fast with every other number; while it is positive, the builder tries the shorter
// test for an integer first, inline, and comes here only when that fails. That pays only where
// its branch is predictable, so the builder keeps one score per key length for the members of
// objects (records keep the forms of their members) and none for array elements: in long arrays
// of numbers of mixed forms, keeping scores there cost more than the shorter test saved.
constexpr int kScoreLimit = 64;
[[gnu::noinline]] std::uint32_t number_end(const std::uint8_t* p, std::size_t n, std::uint32_t at,
                                           int* score) {
  const auto ends_scalar = [&](std::size_t q) { return q >= n || kEndsScalar.ends[p[q]]; };
#if defined(__SSE2__)
  if (n - at >= 16) {
    bool integer = false;
    const std::uint32_t len = short_number_length(p + at, integer);
    if (score != nullptr)
      *score = std::clamp(*score + (integer ? 1 : -4), -kScoreLimit, kScoreLimit);
    if (len == 0) return 0;
    if (len < 16) return ends_scalar(at + len) ? at + len : 0;
  }
#endif
  std::size_t q = at;
  if (p[q] == '-') ++q;
  if (q >= n || !support::is_digit_byte(p[q])) return 0;
  if (p[q++] != '0') q = support::skip_digits<support::kVectorBytes>(p, q, n);
  if (q < n && p[q] == '.') {
    ++q;
    if (q >= n || !support::is_digit_byte(p[q])) return 0;
    q = support::skip_digits<support::kVectorBytes>(p, q + 1, n);
  }
  if (q < n && (p[q] | 0x20) == 'e') {
    ++q;
    if (q < n && (p[q] == '+' || p[q] == '-')) ++q;
    if (q >= n || !support::is_digit_byte(p[q])) return 0;
    q = support::skip_digits<support::kVectorBytes>(p, q + 1, n);
  }
  return ends_scalar(q) ? static_cast<std::uint32_t>(q) : 0;
}

// Hot state lives in locals of build(), so that stores into the node table (32-bit fields)
// cannot be taken to alias it; the open container's id and count stay in registers and reach
// memory (its child's node) only while a child container is open.
class IndexedScanner {
 public:
  IndexedScanner(std::span<const std::uint8_t> bytes, IndexBlocks index, ScanProgress* progress)
      : p_(bytes.data()),
        n_(bytes.size()),
        index_(index),
        progress_(progress),
        entries_(new std::uint32_t[entry_room(bytes.size())]) {}

  std::optional<DocumentIndex> run(DocumentIndex&& recycled) {
    NodeTable nodes;
    std::vector<std::uint32_t> lines;
    scan_detail::recycle_tables(n_, std::move(recycled), nodes, lines);
    scan_detail::reserve_tables(n_, nodes, lines);
    lines.push_back(0);
    lines_ = &lines;
    if (!build(nodes)) return std::nullopt;
    if (progress_)
      progress_->store(static_cast<std::uint32_t>(nodes.size()), std::memory_order_relaxed);
    scan_detail::trim_tables(nodes);
    return DocumentIndex{std::move(nodes), std::move(lines)};
  }

 private:
  // The builder takes at most this many entries between two checks of what is left: an object
  // member, from the comma to the closing quote of a string value, is six.
  static constexpr std::size_t kLookahead = 8;
  // Blocks indexed at a time: their entries stay in the first-level cache while the table is
  // built from them.
  static constexpr std::size_t kChunkBlocks = 128;
  static std::size_t entry_room(std::size_t bytes) {
    const std::size_t blocks = std::min(kChunkBlocks, bytes / kBlock + 1);
    return kLookahead + blocks * kBlock + kEntrySlack;
  }

  [[gnu::flatten]] bool build(NodeTable& nodes);

  // Keeps the entries from `q` on and indexes blocks after them until at least kLookahead are
  // at hand. Past the last block come kLookahead entries at the input's length, which every
  // step reads as the end; the fault flag is final once they are there.
  // `written`: the nodes so far, for the progress.
  [[gnu::noinline]] const std::uint32_t* refill(const std::uint32_t* q, std::uint32_t written) {
    if (progress_) progress_->store(written, std::memory_order_relaxed);
    std::uint32_t* const first = entries_.get();
    std::uint32_t* out = std::copy(q, end_, first);
    while (static_cast<std::size_t>(out - first) < kLookahead) {
      if (next_block_ >= n_) {
        if (carry_.in_string != 0) carry_.fault = 1;  // unterminated string
        out = std::fill_n(out, kLookahead, static_cast<std::uint32_t>(n_));
        break;
      }
      const std::size_t full = (n_ - next_block_) / kBlock;
      const auto base = static_cast<std::uint32_t>(next_block_);
      if (full > 0) {
        const std::size_t blocks = std::min(full, kChunkBlocks);
        out = index_(p_ + next_block_, base, blocks, carry_, out, *lines_);
        next_block_ += blocks * kBlock;
      } else {
        // The last bytes, padded with spaces: whitespace starts nothing and ends no line.
        std::uint8_t tail[kBlock];
        std::memset(tail, ' ', kBlock);
        std::memcpy(tail, p_ + next_block_, n_ - next_block_);
        out = index_(tail, base, 1, carry_, out, *lines_);
        next_block_ += kBlock;
      }
    }
    end_ = out;
    return first;
  }

  const std::uint8_t* p_;
  std::size_t n_;
  IndexBlocks index_;
  ScanProgress* progress_;
  std::size_t next_block_ = 0;  // offset of the next block to index
  BlockCarry carry_;
  std::vector<std::uint32_t>* lines_ = nullptr;
  std::unique_ptr<std::uint32_t[]> entries_;
  const std::uint32_t* end_ = nullptr;  // end of the entries at hand
};

bool IndexedScanner::build(NodeTable& nodes) {
  const std::uint8_t* const p = p_;
  const std::size_t n = n_;
  const std::uint32_t* q = end_;      // the next entry
  const std::uint32_t* q_end = end_;  // end_, in a register
  std::uint32_t id = 0;               // nodes so far
  std::uint32_t open = kNoNode;       // the innermost open container
  std::uint32_t count = 0;            // its children so far
  std::uint32_t at = 0;               // offset of the entry at hand
  std::uint8_t c = 0;
  KeyRef key;
  int integer_score[16] = {};  // see number_end

  // The next entry into `at`; the input length once every block is indexed.
#define DRAVIK_NEXT() at = *q++
  // Room for the entries up to the next check.
#define DRAVIK_LOOK_AHEAD()                                              \
  do {                                                                   \
    if (static_cast<std::size_t>(q_end - q) < kLookahead) [[unlikely]] { \
      q = refill(q, id);                                                 \
      q_end = end_;                                                      \
    }                                                                    \
  } while (false)

  const auto word_at = [&](std::size_t q, std::uint32_t word) DRAVIK_INLINE_LAMBDA {
    if (n - q < 4) return false;
    std::uint32_t w;
    std::memcpy(&w, p + q, 4);
    return w == word;
  };
  const auto ends_scalar = [&](std::size_t q)
                               DRAVIK_INLINE_LAMBDA { return q >= n || kEndsScalar.ends[p[q]]; };
  // The end of the number or literal at `at` (byte c), 0 when it is none or runs into a byte
  // that cannot follow it; and its kind.
  const auto scalar_end = [&](NodeKind& kind) DRAVIK_INLINE_LAMBDA -> std::uint32_t {
    if ((c | 0x12) == 'v') {
      // "true" or "false" (or "d"/"v", which neither matches), on one path: which of the two a
      // boolean holds is what a branch cannot predict. Bit 1 of the byte tells them apart.
      kind = NodeKind::boolean;
      const std::uint32_t f = (c >> 1) & 1;
      const std::uint32_t stop = at + 4 + f;
      if (std::endian::native == std::endian::little && n - at >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p + at, 8);
        return (w & kBooleanMask[f]) == kBooleanWord[f] && kEndsScalar.ends[p[stop]] ? stop : 0;
      }
      if (f != 0) return c == 'f' && word_at(at + 1, kAlse) && ends_scalar(stop) ? stop : 0;
      return word_at(at, kTrue) && ends_scalar(stop) ? stop : 0;
    }
    switch (c) {
      case 'n':
        kind = NodeKind::null;
        return word_at(at, kNull) && ends_scalar(at + 4) ? at + 4 : 0;
      default: {
        kind = NodeKind::number;
        if (!key.is_key()) return number_end(p, n, at, nullptr);
        int& score = integer_score[(key.key_end() - key.key_start()) % 16];
#if defined(__SSE2__)
        // The shorter test for an integer (see number_end), where members mostly pass it.
        if (score > 0 && n - at >= 16) {
          const std::uint32_t digits = short_integer_length(p + at);
          if (digits != 0 && kEndsScalar.ends[p[at + digits]]) {
            score = std::min(score + 1, kScoreLimit);
            return at + digits;
          }
        }
#endif
        return number_end(p, n, at, &score);
      }
    }
  };
  // Nodes are written straight into the reservation, which holds every node of a document that
  // scans; a prefix that would need more is no document (see node_bound).
  Node* const table = nodes.data();
  const auto limit = static_cast<std::uint32_t>(std::min<std::size_t>(nodes.capacity(), kNoNode));
#define DRAVIK_PUSH(from, to, kind)                               \
  do {                                                            \
    if (id >= limit) [[unlikely]]                                 \
      return false;                                               \
    table[id] = Node{key, (from), (to), open, id + 1, 0, (kind)}; \
    ++id;                                                         \
  } while (false)
  // Reads the string, number or literal at `at` (byte c) with `key`.
  const auto scalar_value = [&]() DRAVIK_INLINE_LAMBDA {
    if (c == '"') {
      // The closing quote, nothing inside a string body being an entry; past the end, the next
      // step fails.
      DRAVIK_PUSH(at, q[0] + 1, NodeKind::string);
      ++q;
      return true;
    }
    NodeKind kind;
    const std::uint32_t stop = scalar_end(kind);
    if (stop == 0) return false;
    DRAVIK_PUSH(at, stop, kind);
    return true;
  };
  // Opens the container at `at` (byte c) with `key` as the innermost one, inside a container of
  // kind `outer`. Until it closes, its node keeps the outer container's count in its end and
  // the outer kind in place of its own (which its closing bracket tells); the outer container
  // is its parent. So no stack of open containers is kept, and where to go on after the close
  // is read from the node in hand.
  const auto open_container = [&](NodeKind outer) DRAVIK_INLINE_LAMBDA {
    DRAVIK_PUSH(at, count, outer);
    open = id - 1;
    count = 0;
    return true;
  };

  // Whatever precedes the first entry is whitespace (any other byte would be an entry).
  DRAVIK_LOOK_AHEAD();
  DRAVIK_NEXT();
  if (at >= n) return false;
  c = p[at];
  key = KeyRef::none();
  if (c == '{' || c == '[') {
    if (!open_container(NodeKind::array)) return false;  // the root: no outer one is read
    if (c == '{') goto object_begin;
    goto array_begin;
  }
  if (!scalar_value()) return false;
  goto document_end;

object_begin:
  DRAVIK_LOOK_AHEAD();
  DRAVIK_NEXT();
  if (at >= n) return false;
  c = p[at];
  if (c == '}') goto close;
  if (c != '"') return false;
object_member:
  // `at` is the key's opening quote; its closing quote, the colon and the value follow (past
  // the end, the colon check fails).
  key = KeyRef::key(at, q[0] + 1);
  if (q[1] >= n || p[q[1]] != ':') return false;
  at = q[2];
  q += 3;
  if (at >= n) return false;
  c = p[at];
  ++count;
  if (c == '{' || c == '[') {
    if (!open_container(NodeKind::object)) return false;
    if (c == '{') goto object_begin;
    goto array_begin;
  }
  if (!scalar_value()) return false;
object_next:
  DRAVIK_LOOK_AHEAD();
  DRAVIK_NEXT();
  if (at >= n) return false;
  c = p[at];
  if (c == ',') {
    DRAVIK_NEXT();
    if (at >= n || p[at] != '"') return false;
    goto object_member;
  }
  if (c != '}') return false;
  goto close;

array_begin:
  DRAVIK_LOOK_AHEAD();
  DRAVIK_NEXT();
  if (at >= n) return false;
  c = p[at];
  if (c == ']') goto close;
array_element:
  key = KeyRef::index(count++);
  if (c == '{' || c == '[') {
    if (!open_container(NodeKind::array)) return false;
    if (c == '{') goto object_begin;
    goto array_begin;
  }
  if (!scalar_value()) return false;
array_next:
  DRAVIK_LOOK_AHEAD();
  DRAVIK_NEXT();
  if (at >= n) return false;
  c = p[at];
  if (c == ',') {
    DRAVIK_NEXT();
    if (at >= n) return false;
    c = p[at];
    goto array_element;
  }
  if (c != ']') return false;

close : {
  // `at` is the closing bracket (byte c) of the innermost container.
  Node& node = table[open];
  const std::uint32_t outer_count = node.end;
  const NodeKind outer = node.kind();
  node.end = at + 1;
  node.set_child_count(count, c == '}' ? NodeKind::object : NodeKind::array);
  node.subtree_end = id;
  if (open == 0) goto document_end;  // the root
  open = node.parent;
  count = outer_count;
  if (outer == NodeKind::object) goto object_next;
  goto array_next;
}

document_end:
  // The end comes only once every block is indexed, so the line table is complete and the fault
  // flag final.
  DRAVIK_LOOK_AHEAD();
  DRAVIK_NEXT();
  if (at < n || carry_.fault != 0) return false;
  nodes.resize(id);  // over the nodes written (TableAllocator leaves them as they are)
  return true;
#undef DRAVIK_NEXT
#undef DRAVIK_LOOK_AHEAD
#undef DRAVIK_PUSH
}

}  // namespace

std::optional<DocumentIndex> scan_indexed(std::span<const std::uint8_t> bytes, IndexBlocks index,
                                          DocumentIndex&& recycled, ScanProgress* progress) {
  return IndexedScanner(bytes, index, progress).run(std::move(recycled));
}

}  // namespace dravik::detail
