// A value's source text without the white space between its tokens.
#include <array>
#include <cstdint>
#include <cstring>

#include "dravik/index.h"

namespace dravik {
namespace {

// White space between tokens: 1 for the bytes that are dropped.
constexpr std::array<std::uint8_t, 256> kWhiteSpace = [] {
  std::array<std::uint8_t, 256> white{};
  for (const unsigned char c : {' ', '\t', '\n', '\r'}) white[c] = 1;
  return white;
}();

// Offset just after the quote that closes the string opening at `open`; the end of `text` when
// none does. A quote closes it when an even number of backslashes stands before it, which holds
// for every escape the scanner lets through (a backslash and any one byte).
std::size_t string_end(std::string_view text, std::size_t open) {
  std::size_t pos = open + 1;
  while (pos < text.size()) {
    const void* found = std::memchr(text.data() + pos, '"', text.size() - pos);
    if (!found) break;
    const auto quote = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    std::size_t backslashes = 0;
    while (quote - backslashes > open + 1 && text[quote - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return quote + 1;
    pos = quote + 1;
  }
  return text.size();
}

}  // namespace

void append_without_white_space(std::string& out, std::string_view value_text) {
  // Written through a pointer into room for the whole text, then cut to what was written.
  // Outside strings every byte is stored and the pointer moves on past the ones that stay, so
  // indentation costs no branch per byte; a string is found whole by its closing quote and
  // copied at once.
  const std::size_t base = out.size();
  out.resize(base + value_text.size());
  char* const first = out.data() + base;
  char* to = first;
  std::size_t i = 0;
  while (i < value_text.size()) {
    const char c = value_text[i];
    if (c == '"') {
      const std::size_t end = string_end(value_text, i);
      std::memcpy(to, value_text.data() + i, end - i);
      to += end - i;
      i = end;
      continue;
    }
    *to = c;
    to += 1 - kWhiteSpace[static_cast<unsigned char>(c)];
    ++i;
  }
  out.resize(base + static_cast<std::size_t>(to - first));
}

}  // namespace dravik
