// The writer: JSON strings and numbers, and compact and pretty forms of a document.
#include "json/writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <functional>
#include <vector>

#include "document_data.h"
#include "scan.h"
#include "support/string_body.h"

namespace json {

namespace {

// 0: written as itself; otherwise the letter after the backslash, or 'u' for \u00xx.
constexpr std::array<char, 256> kEscape = [] {
  std::array<char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 'u';
  t['\b'] = 'b';
  t['\t'] = 't';
  t['\n'] = 'n';
  t['\f'] = 'f';
  t['\r'] = 'r';
  t['"'] = '"';
  t['\\'] = '\\';
  return t;
}();

// Appends into a std::string through a raw cursor: the string grows in chunks and is cut to the
// written length at the end, instead of one append call per token. Given an `emit`, it instead
// keeps about one piece buffered and hands each piece to `emit` as it fills.
class Sink {
 public:
  using Emit = std::function<bool(std::string_view)>;

  explicit Sink(std::string& s) : s_(s), pos_(s.size()) {}
  Sink(std::string& buffer, std::size_t piece, const Emit& emit)
      : s_(buffer), pos_(0), emit_(&emit) {
    s_.resize(std::max(piece, std::size_t{256}));
  }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  ~Sink() { s_.resize(pos_); }

  // Room for `n` more bytes at cursor().
  char* room(std::size_t n) {
    if (s_.size() - pos_ < n) [[unlikely]]
      make_room(n);
    return s_.data() + pos_;
  }
  void advance(std::size_t n) { pos_ += n; }
  void put(char c) {
    *room(1) = c;
    ++pos_;
  }
  void put(const char* p, std::size_t n) {
    if (s_.size() - pos_ < n) [[unlikely]] {
      put_long(p, n);
      return;
    }
    std::memcpy(s_.data() + pos_, p, n);
    pos_ += n;
  }
  void put(std::string_view s) { put(s.data(), s.size()); }
  void line(std::size_t depth) {
    char* w = room(2 * depth + 1);
    *w = '\n';
    std::memset(w + 1, ' ', 2 * depth);
    pos_ += 2 * depth + 1;
  }

  // Hands what is buffered to `emit`; false from the first piece that `emit` refused on.
  bool flush() {
    if (ok_ && pos_ > 0) ok_ = (*emit_)(std::string_view(s_.data(), pos_));
    pos_ = 0;
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  void make_room(std::size_t n) {
    if (emit_ == nullptr) {
      // Steps double, so small writes stay cheap and large ones resize O(log n) times.
      const std::size_t step = std::max({n, grown_, std::size_t{256}});
      s_.resize(pos_ + step);
      grown_ += step;
      return;
    }
    flush();
    if (s_.size() < n) s_.resize(n);  // one indentation longer than a piece
  }
  void put_long(const char* p, std::size_t n) {
    if (emit_ == nullptr) {
      std::memcpy(room(n), p, n);
      pos_ += n;
      return;
    }
    // A long string goes out across pieces.
    while (n > 0) {
      if (pos_ == s_.size()) flush();
      const std::size_t k = std::min(n, s_.size() - pos_);
      std::memcpy(s_.data() + pos_, p, k);
      pos_ += k;
      p += k;
      n -= k;
    }
  }

  std::string& s_;
  std::size_t pos_;
  std::size_t grown_ = 0;
  const Emit* emit_ = nullptr;
  bool ok_ = true;
};

void put_string(Sink& out, std::string_view s) {
  out.put('"');
  const char* p = s.data();
  const char* const end = p + s.size();
  for (;;) {
    const char* run = p;
    p = support::string_body_end<support::StringStop::specials>(p, end);
    out.put(run, static_cast<std::size_t>(p - run));
    if (p == end) break;
    const auto c = static_cast<unsigned char>(*p++);
    const char e = kEscape[c];
    if (e == 'u') {
      static constexpr char kHex[] = "0123456789abcdef";
      const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.put(u, 6);
    } else {
      const char two[2] = {'\\', e};
      out.put(two, 2);
    }
  }
  out.put('"');
}

// Writes node `index` of `d`; iterative, so that no nesting depth can exhaust the stack.
void put_value(Sink& out, const DocumentData& d, std::uint32_t index, bool pretty) {
  struct Level {
    std::uint32_t node;
    std::uint32_t next;
  };
  std::vector<Level> stack;
  const auto start = [&](std::uint32_t i) {
    const Node& n = d.nodes[i];
    switch (n.kind) {
      case Kind::null:
        out.put("null");
        return;
      case Kind::boolean:
        out.put(n.a ? std::string_view("true") : std::string_view("false"));
        return;
      case Kind::number:
        out.put(d.source + n.a, n.b);
        return;
      case Kind::string:
        put_string(out, d.text_of(d.source, n.flag, n.a, n.b));
        return;
      case Kind::array:
      case Kind::object:
        if (n.b == 0) {
          out.put(n.kind == Kind::array ? std::string_view("[]") : std::string_view("{}"));
        } else {
          out.put(n.kind == Kind::array ? '[' : '{');
          stack.push_back(Level{i, 0});
        }
        return;
    }
  };
  start(index);
  while (!stack.empty() && out.ok()) {
    Level& top = stack.back();
    const Node& n = d.nodes[top.node];
    if (top.next == n.b) {
      stack.pop_back();
      if (pretty) out.line(stack.size());
      out.put(n.kind == Kind::array ? ']' : '}');
      continue;
    }
    if (top.next > 0) out.put(',');
    if (pretty) out.line(stack.size());
    const std::uint32_t i = top.next++;
    if (n.kind == Kind::object) {
      const Member& m = d.members[n.a + i];
      put_string(out, d.key_of(m));
      if (pretty) {
        out.put(": ");
      } else {
        out.put(':');
      }
      start(m.value_index());  // may grow the stack: `top` is not used after this
    } else {
      start(d.element(n, i));
    }
  }
}

void put_value(std::string& s, const Value& v, bool pretty) {
  const DocumentData* d = DocumentData::of(v);
  if (d != nullptr && v.index() == 0) {
    // One allocation of the right size: large texts are not copied while they grow.
    s.reserve(s.size() + d->source_size + (pretty ? d->pretty_extra : 0));
  }
  Sink out(s);
  if (d == nullptr) {
    out.put("null");
    return;
  }
  put_value(out, *d, v.index(), pretty);
}

}  // namespace

bool write_pieces(const Value& v, bool pretty, std::size_t piece,
                  const std::function<bool(std::string_view)>& emit) {
  std::string buffer;
  Sink out(buffer, piece, emit);
  const DocumentData* d = DocumentData::of(v);
  if (d == nullptr) {
    out.put("null");
  } else {
    put_value(out, *d, v.index(), pretty);
  }
  return out.flush();
}

void write_string(std::string& out, std::string_view s) {
  Sink sink(out);
  put_string(sink, s);
}

void write_u64(std::string& out, std::uint64_t n) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

void write_i64(std::string& out, std::int64_t n) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

void write_compact(std::string& out, const Value& v) {
  put_value(out, v, false);
}
void write_pretty(std::string& out, const Value& v) {
  put_value(out, v, true);
}

CompactWriter& CompactWriter::key(std::string_view name) {
  separate();
  write_string(out_, name);
  out_.push_back(':');
  need_comma_ = false;
  return *this;
}

CompactWriter& CompactWriter::null() {
  separate();
  out_ += "null";
  return *this;
}

CompactWriter& CompactWriter::boolean(bool b) {
  separate();
  out_ += b ? "true" : "false";
  return *this;
}

CompactWriter& CompactWriter::u64(std::uint64_t n) {
  separate();
  write_u64(out_, n);
  return *this;
}

CompactWriter& CompactWriter::i64(std::int64_t n) {
  separate();
  write_i64(out_, n);
  return *this;
}

CompactWriter& CompactWriter::string(std::string_view s) {
  separate();
  write_string(out_, s);
  return *this;
}

CompactWriter& CompactWriter::value(const Value& v) {
  separate();
  write_compact(out_, v);
  return *this;
}

CompactWriter& CompactWriter::raw(std::string_view json) {
  separate();
  out_ += json;
  return *this;
}

}  // namespace json
