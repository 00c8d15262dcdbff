// A forward walk over the top level of an object: member names are compared, values passed over
// (strings by memchr, as a pasted text may be hundreds of megabytes), and only the wanted ones
// kept.
#include "shell/arg_members.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "json/value.h"

namespace shell {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

class Walk {
 public:
  explicit Walk(std::string_view text) : text_(text) {}

  void skip_space() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
  }
  bool eat(char c) {
    skip_space();
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

  // The string starting here, quotes included; none when it does not end.
  std::optional<std::string_view> string() {
    const std::size_t start = pos_;
    for (std::size_t from = pos_ + 1;;) {
      const void* found = std::memchr(text_.data() + from, '"', text_.size() - from);
      if (found == nullptr) return std::nullopt;
      const std::size_t quote = static_cast<const char*>(found) - text_.data();
      std::size_t backslashes = 0;
      while (text_[quote - 1 - backslashes] == '\\') ++backslashes;
      from = quote + 1;
      if (backslashes % 2 == 0) {
        pos_ = from;
        return text_.substr(start, pos_ - start);
      }
    }
  }

  // The value starting here, as written; none when it does not end.
  std::optional<std::string_view> value() {
    skip_space();
    const std::size_t start = pos_;
    std::size_t depth = 0;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '"') {
        if (!string()) return std::nullopt;
        if (depth == 0) break;
        continue;
      }
      if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (depth == 0) break;  // the end of the object the value is in
        if (--depth == 0) {
          ++pos_;
          break;
        }
      } else if (depth == 0 && (c == ',' || is_space(c))) {
        break;
      }
      ++pos_;
    }
    if (depth != 0 || pos_ == start) return std::nullopt;
    return text_.substr(start, pos_ - start);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// A member's name as decoded, from its quoted text.
std::string name_of(std::string_view quoted) {
  const std::string_view inner = quoted.substr(1, quoted.size() - 2);
  if (inner.find('\\') == std::string_view::npos) return std::string(inner);
  auto read = json::read(quoted);
  return read ? std::string(read->root().as_string()) : std::string();
}

std::string value_text(std::string_view written) {
  if (written.front() == '-' || (written.front() >= '0' && written.front() <= '9')) {
    if (auto read = json::read(written); read && read->root().is_number()) {
      return std::string(read->root().number_text());
    }
  }
  return std::string(written);
}

}  // namespace

std::vector<std::optional<std::string>> arg_members(std::string_view args,
                                                    std::span<const std::string> keys) {
  std::vector<std::optional<std::string>> found(keys.size());
  std::size_t missing = keys.size();
  Walk walk(args);
  if (missing == 0 || !walk.eat('{')) return found;
  while (missing > 0) {
    walk.skip_space();
    if (!walk.at('"')) break;
    const auto name = walk.string();
    if (!name || !walk.eat(':')) break;
    const auto value = walk.value();
    if (!value) break;
    const auto key = std::ranges::find(keys, name_of(*name));
    if (key != keys.end() && !found[key - keys.begin()]) {
      found[key - keys.begin()] = value_text(*value);
      --missing;
    }
    if (!walk.eat(',')) break;
  }
  return found;
}

}  // namespace shell
