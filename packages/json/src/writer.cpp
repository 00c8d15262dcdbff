#include "json/writer.h"

#include <array>
#include <charconv>
#include <vector>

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

void write_scalar(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Kind::null:
      out += "null";
      break;
    case Kind::boolean:
      out += v.as_bool() ? "true" : "false";
      break;
    case Kind::number:
      out += v.number_text();
      break;
    case Kind::string:
      write_string(out, v.as_string());
      break;
    case Kind::array:
      out += "[]";
      break;
    case Kind::object:
      out += "{}";
      break;
  }
}

// Iterative, so that no nesting depth can exhaust the stack.
void write_value(std::string& out, const Value& root, bool pretty) {
  struct Level {
    Value container;
    std::size_t next;
    std::size_t count;
    bool object;
  };
  std::vector<Level> stack;
  const auto start = [&](const Value& v) {
    const bool object = v.is_object();
    if ((object || v.is_array()) && v.size() > 0) {
      out.push_back(object ? '{' : '[');
      stack.push_back(Level{v, 0, v.size(), object});
    } else {
      write_scalar(out, v);
    }
  };
  const auto new_line = [&](std::size_t depth) {
    out.push_back('\n');
    out.append(2 * depth, ' ');
  };
  start(root);
  while (!stack.empty()) {
    Level& top = stack.back();
    if (top.next == top.count) {
      const char close = top.object ? '}' : ']';
      stack.pop_back();
      if (pretty) new_line(stack.size());
      out.push_back(close);
      continue;
    }
    if (top.next > 0) out.push_back(',');
    if (pretty) new_line(stack.size());
    const std::size_t i = top.next++;
    if (top.object) {
      write_string(out, top.container.key_at(i));
      if (pretty) {
        out += ": ";
      } else {
        out.push_back(':');
      }
      start(top.container.value_at(i));  // may grow the stack: `top` is not used after this
    } else {
      start(top.container.at(i));
    }
  }
}

}  // namespace

void write_string(std::string& out, std::string_view s) {
  out.push_back('"');
  const char* p = s.data();
  const char* end = p + s.size();
  const char* run = p;
  for (; p != end; ++p) {
    const char e = kEscape[static_cast<unsigned char>(*p)];
    if (e == 0) continue;
    out.append(run, static_cast<std::size_t>(p - run));
    run = p + 1;
    if (e == 'u') {
      static constexpr char kHex[] = "0123456789abcdef";
      const auto c = static_cast<unsigned char>(*p);
      const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(u, 6);
    } else {
      const char two[2] = {'\\', e};
      out.append(two, 2);
    }
  }
  out.append(run, static_cast<std::size_t>(p - run));
  out.push_back('"');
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
  write_value(out, v, false);
}
void write_pretty(std::string& out, const Value& v) {
  write_value(out, v, true);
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
