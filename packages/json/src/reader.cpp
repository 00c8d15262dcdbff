// The strict reader: one pass over the text, iterative (an explicit stack of open containers), no
// copies of strings without escapes or of numbers.
//
// Error positions follow one rule: the column is the number of bytes of the current line that the
// reader had taken when it stopped. A fault at a byte therefore names that byte's column
// (counted from 1); running out of text names the column of the last byte.
#include <algorithm>
#include <cstring>
#include <string>

#include "document_data.h"
#include "json/value.h"
#include "scan.h"
#include "support/string_body.h"
#include "support/text_size.h"
#include "support/utf8.h"

namespace json {

namespace {

// A decoded string: where its bytes are (source or arena), how many.
struct StrRef {
  std::uint32_t offset;
  std::uint32_t length;
  bool in_arena;
};

// Copies the run of string bytes that need no attention from `p` to `dst`, and answers the
// first byte that does (or the end). Whole blocks are stored before they are looked at: the
// output never runs ahead of the input, so a block stored stays within the room taken.
const char* copy_string_run(const char* p, const char* end, char*& dst) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
    const int stops = _mm_movemask_epi8(support::string_body_stops(v));
    if (stops != 0) {
      const int k = __builtin_ctz(static_cast<unsigned>(stops));
      p += k;
      dst += k;
      return p;
    }
    p += 16;
    dst += 16;
  }
#endif
  const char* run = p;
  p = support::string_body_end<support::StringStop::specials_and_utf8>(p, end);
  std::memcpy(dst, run, static_cast<std::size_t>(p - run));
  dst += p - run;
  return p;
}

struct Frame {
  std::uint32_t node;
  std::uint32_t pending_start;  // first slot of this container in the pending stack
  bool object;
  bool hashed;  // the object's members have a hash table in tables_[depth]
  // Arrays whose elements so far are all scalars keep no slots: element i is node `node` + 1 + i.
  bool flat;
  std::uint32_t flat_count;
  // Objects: one bit per name tag seen (a one-word Bloom filter), so that most new names skip
  // the search for an earlier member of the same name.
  std::uint64_t seen;
};

constexpr char kEofValue[] = "EOF while parsing a value";
constexpr char kEofString[] = "EOF while parsing a string";
constexpr char kEofList[] = "EOF while parsing a list";
constexpr char kEofObject[] = "EOF while parsing an object";
constexpr char kExpectedValue[] = "expected value";
constexpr char kExpectedIdent[] = "expected ident";
constexpr char kListCommaOrEnd[] = "expected `,` or `]`";
constexpr char kObjectCommaOrEnd[] = "expected `,` or `}`";
constexpr char kExpectedColon[] = "expected `:`";
constexpr char kKeyMustBeString[] = "key must be a string";
constexpr char kInvalidEscape[] = "invalid escape";
constexpr char kInvalidNumber[] = "invalid number";
constexpr char kControlCharacter[] =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr char kLoneSurrogate[] = "lone leading surrogate in hex escape";
constexpr char kLoneTrailingSurrogate[] = "lone trailing surrogate in hex escape";
constexpr char kEndOfHexEscape[] = "unexpected end of hex escape";
constexpr char kTrailingCharacters[] = "trailing characters";
constexpr char kTrailingComma[] = "trailing comma";
constexpr char kRecursionLimit[] = "recursion limit exceeded";
constexpr char kInvalidUtf8[] = "invalid UTF-8";

bool is_digit(char c) {
  return static_cast<unsigned char>(c - '0') < 10;
}

int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  char lower = static_cast<char>(c | 0x20);
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

template <typename T>
void trim_capacity(Table<T>& t) {
  if (t.capacity() - t.size() > t.size() / 16) t.shrink_to_fit();
}

class Reader {
 public:
  Reader(std::string_view text, const ReadOptions& options)
      : begin_(text.data()),
        end_(text.data() + text.size()),
        max_depth_(options.max_depth),
        d_(std::make_unique<DocumentData>()) {
    d_->source = begin_;
    d_->source_size = text.size();
  }

  support::Result<Document> run() {
    if (static_cast<std::uint64_t>(end_ - begin_) > support::kMaxTextBytes) {
      return support::error("document too large (4 GiB or more) at line 1 column 0");
    }
    // Typical documents hold one value per 8 to 16 bytes; reserving avoids most regrowth.
    d_->nodes.reserve(static_cast<std::size_t>(end_ - begin_) / 16 + 4);
    if (!parse()) return support::error(std::move(error_));
    trim_capacity(d_->nodes);
    trim_capacity(d_->elements);
    trim_capacity(d_->members);
    trim_capacity(d_->hash_slots);
    trim_capacity(d_->arena);
    return DocumentData::make_document(std::move(d_));
  }

 private:
  // ---- errors ----

  // `consumed`: the number of bytes the reader had taken when it stopped.
  bool fail(const char* message, std::size_t consumed) {
    const std::string_view text(begin_, static_cast<std::size_t>(end_ - begin_));
    const std::size_t nl = consumed == 0 ? std::string_view::npos : text.rfind('\n', consumed - 1);
    const std::size_t line_start = nl == std::string_view::npos ? 0 : nl + 1;
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + line_start, '\n'));
    error_ = message;
    error_ += " at line ";
    error_ += std::to_string(line);
    error_ += " column ";
    error_ += std::to_string(consumed - line_start);
    return false;
  }
  // For the readers that answer a position: null after a failure.
  static const char* none(bool /*failed*/) { return nullptr; }
  bool fail_at(const char* message, const char* p) {
    return fail(message, static_cast<std::size_t>(p - begin_) + 1);
  }
  bool fail_at_end(const char* message) {
    return fail(message, static_cast<std::size_t>(end_ - begin_));
  }
  // A byte that the grammar does not allow here: bytes that are not even UTF-8 say so.
  bool fail_unexpected(const char* message, const char* p) {
    if (static_cast<unsigned char>(*p) >= 0x80 && utf8_sequence_length(p, end_) == 0) {
      return fail_at(kInvalidUtf8, p);
    }
    return fail_at(message, p);
  }

  // ---- tokens ----

  const char* skip_ws(const char* p) const {
    if (p != end_ && static_cast<unsigned char>(*p) > ' ') [[likely]]
      return p;
    while (p != end_ && is_json_space(*p)) ++p;
    return p;
  }

  std::uint32_t offset_of(const char* p) const { return static_cast<std::uint32_t>(p - begin_); }

  // The common case, kept small enough to inline: plain ASCII up to the closing quote. `p` is just
  // past the opening quote; returns the position just past the closing one, or null on failure.
  // (Positions pass by value so that the main loop keeps its cursor in a register.)
  const char* read_string(const char* p, StrRef& out) {
    const char* start = p;
    p = support::string_body_end<support::StringStop::specials_and_utf8>(p, end_);
    if (p != end_ && *p == '"') [[likely]] {
      out = {offset_of(start), static_cast<std::uint32_t>(p - start), false};
      return p + 1;
    }
    return read_string_rest(start, p, out);
  }

  // `start` is the first byte of the string, `p` the first byte that needs attention.
  [[gnu::noinline]] const char* read_string_rest(const char* start, const char* p, StrRef& out) {
    for (;;) {
      p = support::string_body_end<support::StringStop::specials_and_utf8>(p, end_);
      if (p == end_) return none(fail_at_end(kEofString));
      const unsigned char c = static_cast<unsigned char>(*p);
      if (c == '"') {
        out = {offset_of(start), static_cast<std::uint32_t>(p - start), false};
        return p + 1;
      }
      if (c == '\\') break;
      if (c < 0x20) return none(fail_at(kControlCharacter, p));
      const std::size_t n = utf8_sequence_length(p, end_);
      if (n == 0) return none(fail_at(kInvalidUtf8, p));
      p += n;
    }
    // Escapes: decode the whole string into the arena. A decoded string is never longer than what
    // is left of the text, so the arena takes room for it once (a large mapping only reserves the
    // pages) and the loop writes through a pointer, with no check of room per byte.
    Table<char>& arena = d_->arena;
    const std::size_t arena_start = arena.size();
    char* const first = arena.spare(static_cast<std::size_t>(end_ - start));
    char* dst = first;
    std::memcpy(dst, start, static_cast<std::size_t>(p - start));
    dst += p - start;
    for (;;) {
      const unsigned char c = static_cast<unsigned char>(*p);
      if (c == '"') {
        arena.commit(static_cast<std::size_t>(dst - first));
        out = {static_cast<std::uint32_t>(arena_start),
               static_cast<std::uint32_t>(arena.size() - arena_start), true};
        return p + 1;
      }
      if (c == '\\') {
        ++p;
        if (!read_escape(p, dst)) return nullptr;
      } else if (c < 0x20) {
        return none(fail_at(kControlCharacter, p));
      } else {
        const std::size_t n = utf8_sequence_length(p, end_);
        if (n == 0) return none(fail_at(kInvalidUtf8, p));
        std::memcpy(dst, p, n);
        dst += n;
        p += n;
      }
      p = copy_string_run(p, end_, dst);
      if (p == end_) return none(fail_at_end(kEofString));
    }
  }

  // Four hex digits after "\u".
  bool read_hex4(const char*& p, std::uint32_t& out) {
    if (end_ - p < 4) return fail_at_end(kEofString);
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i) {
      const int v = hex_value(p[i]);
      if (v < 0) return fail_at(kInvalidEscape, p + i);
      n = (n << 4) | static_cast<std::uint32_t>(v);
    }
    p += 4;
    out = n;
    return true;
  }

  // `p` is just past the backslash. Lone surrogates are refused: a decoded string is always
  // valid UTF-8.
  bool read_escape(const char*& p, char*& dst) {
    if (p == end_) return fail_at_end(kEofString);
    const char c = *p;
    char decoded;
    switch (c) {
      case '"':
        decoded = '"';
        break;
      case '\\':
        decoded = '\\';
        break;
      case '/':
        decoded = '/';
        break;
      case 'b':
        decoded = '\b';
        break;
      case 'f':
        decoded = '\f';
        break;
      case 'n':
        decoded = '\n';
        break;
      case 'r':
        decoded = '\r';
        break;
      case 't':
        decoded = '\t';
        break;
      case 'u': {
        ++p;
        std::uint32_t n = 0;
        if (!read_hex4(p, n)) return false;
        if (n >= 0xDC00 && n <= 0xDFFF) return fail(kLoneTrailingSurrogate, offset_of(p));
        if (n >= 0xD800 && n <= 0xDBFF) {
          if (p == end_) return fail_at_end(kEofString);
          if (*p != '\\') return fail_at(kEndOfHexEscape, p);
          ++p;
          if (p == end_) return fail_at_end(kEofString);
          if (*p != 'u') return fail_at(kEndOfHexEscape, p);
          ++p;
          std::uint32_t n2 = 0;
          if (!read_hex4(p, n2)) return false;
          if (n2 < 0xDC00 || n2 > 0xDFFF) return fail(kLoneSurrogate, offset_of(p));
          n = 0x10000 + ((n - 0xD800) << 10) + (n2 - 0xDC00);
        }
        dst += support::encode_utf8(n, dst);
        return true;
      }
      default:
        return fail_at(kInvalidEscape, p);
    }
    *dst++ = decoded;
    ++p;
    return true;
  }

  // `p` is at '-' or a digit; returns the position just past the number, or null.
  const char* read_number(const char* p) {
    const char* start = p;
    if (*p == '-') {
      ++p;
      if (p == end_) return none(fail_at_end(kEofValue));
    }
    if (*p == '0') {
      ++p;
      if (p != end_ && is_digit(*p)) return none(fail_at(kInvalidNumber, p));
    } else if (is_digit(*p)) {
      p = skip_digits(p + 1, end_);
    } else {
      return none(fail_at(kInvalidNumber, p));
    }
    bool integer = true;
    if (p != end_ && *p == '.') {
      integer = false;
      ++p;
      if (p == end_) return none(fail_at_end(kEofValue));
      if (!is_digit(*p)) return none(fail_at(kInvalidNumber, p));
      p = skip_digits(p + 1, end_);
    }
    if (p != end_ && (*p | 0x20) == 'e') {
      integer = false;
      ++p;
      if (p != end_ && (*p == '+' || *p == '-')) ++p;
      if (p == end_) return none(fail_at_end(kEofValue));
      if (!is_digit(*p)) return none(fail_at(kInvalidNumber, p));
      p = skip_digits(p + 1, end_);
    }
    // Integers that fit 64 bits are held in plain decimal form, which is their source text in
    // every case but "-0": that one is held as its "0".
    if (integer && p - start == 2 && start[0] == '-' && start[1] == '0') ++start;
    d_->nodes.push_back(
        Node{Kind::number, false, offset_of(start), static_cast<std::uint32_t>(p - start)});
    return p;
  }

  // The slow path of a literal that did not match whole: find where it goes wrong.
  bool fail_literal(const char* p, std::string_view word) {
    for (std::size_t i = 1; i < word.size(); ++i) {
      if (p + i == end_) return fail_at_end(kEofValue);
      if (p[i] != word[i]) return fail_at(kExpectedIdent, p + i);
    }
    return fail_at(kExpectedIdent, p);  // not reached: the whole word matched
  }

  // `word` is "true", "false" or "null": its last four bytes are compared in one load.
  const char* read_literal(const char* p, std::string_view word, Kind kind, std::uint32_t a) {
    const std::size_t n = word.size();
    std::uint32_t have = 0;
    std::uint32_t want = 0;
    if (static_cast<std::size_t>(end_ - p) >= n) {
      std::memcpy(&have, p + n - 4, 4);
      std::memcpy(&want, word.data() + n - 4, 4);
    }
    if (have != want || want == 0) [[unlikely]] {
      return none(fail_literal(p, word));
    }
    d_->nodes.push_back(Node{kind, false, a, 0});
    return p + n;
  }

  // ---- containers ----

  std::string_view key_text(const Member& m) const { return d_->key_of(m); }

  // Mixes the length, the first bytes and the last byte of a name, with fixed-size loads only.
  static std::uint32_t name_tag(std::string_view name) {
    const std::size_t n = name.size();
    if (n == 0) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    std::uint32_t head;
    if (n >= 4) {
      std::memcpy(&head, p, 4);
    } else {
      head = p[0] | (std::uint32_t{p[n >> 1]} << 8);
    }
    return (head ^ (std::uint32_t{p[n - 1]} << 16)) + static_cast<std::uint32_t>(n) * 0x9E3779B9u;
  }

  void rebuild_table(const Frame& f, std::size_t slots) {
    std::vector<std::uint32_t>& table = tables_[frames_.size() - 1];
    table.assign(slots, 0);
    const std::size_t mask = slots - 1;
    const std::size_t count = pending_members_.size() - f.pending_start;
    for (std::size_t i = 0; i < count; ++i) {
      std::uint64_t h = hash_key(key_text(pending_members_[f.pending_start + i]));
      while (table[h & mask] != 0) ++h;
      table[h & mask] = static_cast<std::uint32_t>(i + 1);
    }
  }

  // Adds a member whose value is the next node; a repeated name keeps its first place and takes
  // the new value.
  void add_member(Frame& f, const StrRef& key) {
    const std::uint32_t value = static_cast<std::uint32_t>(d_->nodes.size());
    const Member m{key.offset, key.length, value | (key.in_arena ? Member::kArenaBit : 0u)};
    const std::string_view name = key_text(m);
    const std::size_t count = pending_members_.size() - f.pending_start;
    Member* first = pending_members_.data() + f.pending_start;
    if (!f.hashed) {
      // Equal names have equal tags, so most names are told apart without a byte compare.
      const std::uint32_t tag = name_tag(name);
      const std::uint64_t bit = std::uint64_t{1} << ((tag * 0x9E3779B9u) >> 26);
      if ((f.seen & bit) != 0) {
        const std::uint32_t* tags = pending_tags_.data() + f.pending_start;
        for (std::size_t i = 0; i < count; ++i) {
          if (tags[i] == tag && key_text(first[i]) == name) {
            first[i].value = (first[i].value & Member::kArenaBit) | value;
            return;
          }
        }
      }
      f.seen |= bit;
      pending_members_.push_back(m);
      pending_tags_.push_back(tag);
      if (count + 1 == kHashedObjectSize) {
        if (tables_.size() < frames_.size()) tables_.resize(frames_.size());
        f.hashed = true;
        rebuild_table(f, 4 * kHashedObjectSize);
      }
      return;
    }
    std::vector<std::uint32_t>& table = tables_[frames_.size() - 1];
    const std::size_t mask = table.size() - 1;
    for (std::uint64_t h = hash_key(name);; ++h) {
      std::uint32_t& slot = table[h & mask];
      if (slot == 0) {
        slot = static_cast<std::uint32_t>(count + 1);
        pending_members_.push_back(m);
        pending_tags_.push_back(0);  // not read: hashed objects compare through the table
        if (2 * (count + 1) > table.size()) rebuild_table(f, 2 * table.size());
        return;
      }
      Member& old = first[slot - 1];
      if (old.key_length == key.length && key_text(old) == name) {
        old.value = (old.value & Member::kArenaBit) | value;
        return;
      }
    }
  }

  void close_array() {
    const Frame& f = frames_.back();
    Node& node = d_->nodes[f.node];
    if (f.flat) {
      node.flag = true;
      node.a = f.node + 1;
      node.b = f.flat_count;
    } else {
      node.a = static_cast<std::uint32_t>(d_->elements.size());
      node.b = static_cast<std::uint32_t>(pending_elements_.size() - f.pending_start);
      d_->elements.append(pending_elements_.data() + f.pending_start, node.b);
      pending_elements_.truncate(f.pending_start);
    }
    count_pretty_extra(node.b);
    frames_.pop_back();
  }

  void close_object() {
    const Frame& f = frames_.back();
    Node& node = d_->nodes[f.node];
    node.a = static_cast<std::uint32_t>(d_->members.size());
    node.b = static_cast<std::uint32_t>(pending_members_.size() - f.pending_start);
    d_->members.append(pending_members_.data() + f.pending_start, node.b);
    pending_members_.truncate(f.pending_start);
    pending_tags_.truncate(f.pending_start);
    if (f.hashed) {
      const std::vector<std::uint32_t>& table = tables_[frames_.size() - 1];
      d_->object_indexes.push_back(ObjectIndex{node.a,
                                               static_cast<std::uint32_t>(d_->hash_slots.size()),
                                               static_cast<std::uint32_t>(table.size() - 1)});
      d_->hash_slots.append(table.data(), table.size());
    }
    count_pretty_extra(node.b);
    frames_.pop_back();
  }

  // What the pretty form adds to the text of the innermost container, at most: per child a line
  // break, its indentation and ": ", and a line for the closing bracket.
  void count_pretty_extra(std::uint32_t children) {
    if (children == 0) return;
    const std::uint64_t depth = frames_.size();
    d_->pretty_extra += children * (2 * depth + 2) + 2 * depth - 1;
  }

  // Counts a new element of the innermost array, which starts at the next node.
  void begin_element() {
    Frame& f = frames_.back();
    if (f.flat) {
      ++f.flat_count;
    } else {
      pending_elements_.push_back(static_cast<std::uint32_t>(d_->nodes.size()));
    }
  }

  bool open(const char* p, bool object) {
    if (frames_.size() >= max_depth_) return fail_at(kRecursionLimit, p);
    if (!frames_.empty() && !frames_.back().object && frames_.back().flat) {
      // The array gets its first container element: from now on it keeps a slot per element.
      Frame& parent = frames_.back();
      parent.flat = false;
      for (std::uint32_t i = 0; i + 1 < parent.flat_count; ++i) {
        pending_elements_.push_back(parent.node + 1 + i);
      }
      pending_elements_.push_back(static_cast<std::uint32_t>(d_->nodes.size()));
    }
    const auto node = static_cast<std::uint32_t>(d_->nodes.size());
    d_->nodes.push_back(Node{object ? Kind::object : Kind::array, false, 0, 0});
    const auto pending =
        static_cast<std::uint32_t>(object ? pending_members_.size() : pending_elements_.size());
    frames_.push_back(Frame{node, pending, object, false, !object, 0, 0});
    return true;
  }

  bool parse() {
    const char* p = begin_;
    StrRef str;
  value:
    p = skip_ws(p);
    if (p == end_) return fail_at_end(kEofValue);
    switch (*p) {
      case '"':
        p = read_string(p + 1, str);
        if (p == nullptr) return false;
        d_->nodes.push_back(Node{Kind::string, str.in_arena, str.offset, str.length});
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
        p = read_number(p);
        if (p == nullptr) return false;
        break;
      case 't':
        p = read_literal(p, "true", Kind::boolean, 1);
        if (p == nullptr) return false;
        break;
      case 'f':
        p = read_literal(p, "false", Kind::boolean, 0);
        if (p == nullptr) return false;
        break;
      case 'n':
        p = read_literal(p, "null", Kind::null, 0);
        if (p == nullptr) return false;
        break;
      case '[':
        if (!open(p, false)) return false;
        p = skip_ws(p + 1);
        if (p == end_) return fail_at_end(kEofList);
        if (*p == ']') {
          ++p;
          close_array();
          break;
        }
        begin_element();
        goto value;
      case '{':
        if (!open(p, true)) return false;
        p = skip_ws(p + 1);
        if (p == end_) return fail_at_end(kEofObject);
        if (*p == '}') {
          ++p;
          close_object();
          break;
        }
        if (*p != '"') return fail_unexpected(kKeyMustBeString, p);
        goto key;
      default:
        return fail_unexpected(kExpectedValue, p);
    }

  after_value:
    if (frames_.empty()) {
      p = skip_ws(p);
      if (p != end_) return fail_unexpected(kTrailingCharacters, p);
      return true;
    }
    p = skip_ws(p);
    if (frames_.back().object) {
      if (p == end_) return fail_at_end(kEofObject);
      if (*p == ',') {
        p = skip_ws(p + 1);
        if (p == end_) return fail_at_end(kEofValue);
        if (*p == '"') goto key;
        if (*p == '}') return fail_at(kTrailingComma, p);
        return fail_unexpected(kKeyMustBeString, p);
      }
      if (*p == '}') {
        ++p;
        close_object();
        goto after_value;
      }
      return fail_unexpected(kObjectCommaOrEnd, p);
    }
    if (p == end_) return fail_at_end(kEofList);
    if (*p == ',') {
      p = skip_ws(p + 1);
      if (p == end_) return fail_at_end(kEofValue);
      if (*p == ']') return fail_at(kTrailingComma, p);
      begin_element();
      goto value;
    }
    if (*p == ']') {
      ++p;
      close_array();
      goto after_value;
    }
    return fail_unexpected(kListCommaOrEnd, p);

  key:  // at the opening quote of a member name
    p = read_string(p + 1, str);
    if (p == nullptr) return false;
    add_member(frames_.back(), str);
    p = skip_ws(p);
    if (p == end_) return fail_at_end(kEofObject);
    if (*p != ':') return fail_unexpected(kExpectedColon, p);
    ++p;
    goto value;
  }

  const char* begin_;
  const char* end_;
  std::size_t max_depth_;
  std::unique_ptr<DocumentData> d_;
  std::vector<Frame> frames_;
  Table<std::uint32_t> pending_elements_;
  Table<Member> pending_members_;
  Table<std::uint32_t> pending_tags_;  // name_tag() of each pending member of a small object
  std::vector<std::vector<std::uint32_t>> tables_;  // hash tables of open large objects, by depth
  std::string error_;
};

}  // namespace

support::Result<Document> read(std::string_view text, const ReadOptions& options) {
  return Reader(text, options).run();
}

}  // namespace json
