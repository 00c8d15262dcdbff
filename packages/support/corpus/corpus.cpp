// Deterministic JSON corpora for the benchmarks, from a seeded generator.
#include "corpus.h"

#include <array>
#include <charconv>

namespace corpus {
namespace {

// splitmix64: tiny, fast and fully determined by the seed on every platform.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint64_t below(std::uint64_t n) { return next() % n; }
  template <typename T, std::size_t N>
  const T& pick(const std::array<T, N>& items) {
    return items[below(N)];
  }

 private:
  std::uint64_t state_;
};

void append_int(std::string& out, std::int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

constexpr std::array<std::string_view, 8> kEventTypes = {
    "page_view", "click", "purchase", "login", "logout", "search", "api_call", "error"};
constexpr std::array<std::string_view, 5> kMethods = {"GET", "POST", "PUT", "DELETE", "PATCH"};
constexpr std::array<std::string_view, 6> kPaths = {
    "/api/v1/items", "/api/v1/users", "/api/v2/orders", "/health", "/api/v1/search", "/login"};
constexpr std::array<std::string_view, 8> kNames = {"Ada", "Grace",    "Linus",  "Barbara",
                                                    "Ken", "Margaret", "Dennis", "Frances"};
constexpr std::array<std::string_view, 6> kTags = {"beta", "mobile", "eu", "trial", "vip", "web"};
constexpr std::array<int, 6> kStatuses = {200, 201, 204, 400, 404, 500};

// Writes JSON minified (indent 0) or pretty-printed from the same calls.
class Writer {
 public:
  Writer(std::string& out, int indent) : out_(out), indent_(indent) {}

  void open(char bracket) {
    out_.push_back(bracket);
    ++depth_;
    first_ = true;
  }
  void close(char bracket) {
    --depth_;
    if (!first_) newline();
    out_.push_back(bracket);
    first_ = false;
  }
  void key(std::string_view k) {
    item();
    out_.push_back('"');
    out_.append(k);
    out_.append(indent_ > 0 ? "\": " : "\":");
  }
  void item() {
    if (!first_) out_.push_back(',');
    newline();
    first_ = false;
  }
  // The value after key() or item().
  void str(std::string_view s) {
    out_.push_back('"');
    out_.append(s);
    out_.push_back('"');
  }
  void num(std::int64_t v) { append_int(out_, v); }
  void raw(std::string_view s) { out_.append(s); }
  void boolean(bool b) { out_.append(b ? "true" : "false"); }

 private:
  void newline() {
    if (indent_ == 0) return;
    out_.push_back('\n');
    out_.append(static_cast<std::size_t>(depth_ * indent_), ' ');
  }
  std::string& out_;
  int indent_;
  int depth_ = 0;
  bool first_ = true;
};

void event(Writer& w, Rng& rng, std::uint64_t serial) {
  std::string scratch;
  w.open('{');
  w.key("id");
  scratch = "evt_";
  append_int(scratch, static_cast<std::int64_t>(serial));
  w.str(scratch);
  w.key("ts");
  w.num(1700000000000 + static_cast<std::int64_t>(serial * 37 + rng.below(1000)));
  w.key("type");
  w.str(rng.pick(kEventTypes));
  w.key("user");
  w.open('{');
  w.key("id");
  scratch = "u_";
  append_int(scratch, static_cast<std::int64_t>(rng.below(100000)));
  w.str(scratch);
  w.key("name");
  w.str(rng.pick(kNames));
  w.key("admin");
  w.boolean(rng.below(10) == 0);
  w.close('}');
  w.key("request");
  w.open('{');
  w.key("method");
  w.str(rng.pick(kMethods));
  w.key("path");
  scratch = rng.pick(kPaths);
  scratch.push_back('/');
  append_int(scratch, static_cast<std::int64_t>(rng.below(10000)));
  w.str(scratch);
  w.key("status");
  w.num(rng.pick(kStatuses));
  w.key("latency_ms");
  scratch.clear();
  append_int(scratch, static_cast<std::int64_t>(rng.below(900)));
  scratch.push_back('.');
  append_int(scratch, static_cast<std::int64_t>(rng.below(10)));
  w.raw(scratch);
  w.close('}');
  w.key("tags");
  w.open('[');
  for (std::uint64_t i = 0, n = rng.below(4); i < n; ++i) {
    w.item();
    w.str(rng.pick(kTags));
  }
  w.close(']');
  w.key("retries");
  w.open('[');
  for (std::uint64_t i = 0, n = rng.below(3); i < n; ++i) {
    w.item();
    w.open('[');
    w.item();
    w.num(static_cast<std::int64_t>(rng.below(5000)));
    w.item();
    w.boolean(rng.below(2) == 0);
    w.close(']');
  }
  w.close(']');
  w.key("ok");
  w.boolean(rng.below(8) != 0);
  w.key("session");
  if (rng.below(4) == 0) {
    w.raw("null");
  } else {
    scratch = "s-";
    append_int(scratch, static_cast<std::int64_t>(rng.next() >> 40));
    w.str(scratch);
  }
  w.close('}');
}

std::string events(std::size_t approx_bytes, std::uint64_t seed, int indent) {
  Rng rng(seed);
  std::string out;
  out.reserve(approx_bytes + 4096);
  Writer w(out, indent);
  w.open('[');
  for (std::uint64_t serial = 0; out.size() < approx_bytes; ++serial) {
    w.item();
    event(w, rng, serial);
  }
  w.close(']');
  out.push_back('\n');
  return out;
}

std::string numbers(std::size_t approx_bytes, std::uint64_t seed) {
  Rng rng(seed);
  std::string out;
  out.reserve(approx_bytes + 64);
  out.push_back('[');
  for (std::uint64_t i = 0; out.size() < approx_bytes; ++i) {
    if (i > 0) out.append(i % 16 == 0 ? ",\n" : ",");
    const std::uint64_t form = rng.below(6);
    const auto v = static_cast<std::int64_t>(rng.next() >> (20 + rng.below(40)));
    switch (form) {
      case 0:
        append_int(out, v);
        break;
      case 1:
        append_int(out, -v);
        break;
      case 2:
        append_int(out, v % 100000);
        out.push_back('.');
        append_int(out, static_cast<std::int64_t>(rng.below(1000000)));
        break;
      case 3:
        append_int(out, static_cast<std::int64_t>(rng.below(10)));
        out.push_back('.');
        append_int(out, static_cast<std::int64_t>(rng.below(1000)));
        out.append(rng.below(2) ? "e+" : "E-");
        append_int(out, static_cast<std::int64_t>(rng.below(300)));
        break;
      case 4:
        out.push_back('0');
        break;
      default:
        append_int(out, static_cast<std::int64_t>(rng.below(100)));
        break;
    }
  }
  out.append("]\n");
  return out;
}

std::string strings(std::size_t approx_bytes, std::uint64_t seed) {
  constexpr std::array<std::string_view, 16> kPieces = {
      "plain words ",
      "\\n",
      "\\\"quoted\\\" ",
      "\\\\",
      "\\u00e9t\\u00e9 ",
      "\\ud83d\\ude00",
      "\\t",
      "caf\xC3\xA9 ",
      "\xE4\xB8\xAD\xE6\x96\x87 ",
      "\xF0\x9F\x8C\x8D ",
      "\xD0\xBF\xD1\x80\xD0\xB8 ",
      "\\/path\\/to ",
      "more text here ",
      "\\r\\n",
      "\xE2\x82\xAC 12,50 ",
      "longer run of ordinary ascii text that has no escapes at all "};
  Rng rng(seed);
  std::string out;
  out.reserve(approx_bytes + 4096);
  out.push_back('[');
  for (bool first = true; out.size() < approx_bytes; first = false) {
    if (!first) out.append(",\n");
    out.push_back('"');
    for (std::uint64_t i = 0, n = 8 + rng.below(120); i < n; ++i) out.append(rng.pick(kPieces));
    out.push_back('"');
  }
  out.append("]\n");
  return out;
}

}  // namespace

std::string_view name(Kind kind) {
  switch (kind) {
    case Kind::events:
      return "events";
    case Kind::numbers:
      return "numbers";
    case Kind::strings:
      return "strings";
    case Kind::pretty:
      return "pretty";
    case Kind::indented:
      return "indented";
  }
  return "events";
}

std::string generate(Kind kind, std::size_t approx_bytes, std::uint64_t seed) {
  switch (kind) {
    case Kind::events:
      return events(approx_bytes, seed, 0);
    case Kind::numbers:
      return numbers(approx_bytes, seed);
    case Kind::strings:
      return strings(approx_bytes, seed);
    case Kind::pretty:
      return events(approx_bytes, seed, 2);
    case Kind::indented:
      return events(approx_bytes, seed, 4);
  }
  return {};
}

}  // namespace corpus
