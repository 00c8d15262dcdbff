// The lenient string-token decoder and the UTF-8 checks behind every display text.
#include <cstring>

#include "dravik/index.h"
#include "utf8.h"

namespace dravik {
namespace {

// Maps one hex digit to its value, for example 'B' to 11 and '7' to 7; any other character gives
// -1, which both hex readers treat as a failure.
constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits at `pos`, without consuming anything (for the low half of a surrogate pair).
std::optional<std::uint16_t> peek_hex4(std::string_view text, std::size_t pos) {
  // Callers keep `pos` at most `text.size()`, so this subtraction cannot wrap; with fewer than
  // four bytes left the answer is nullopt.
  if (text.size() - pos < 4) return std::nullopt;
  unsigned v = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const int d = hex_value(text[pos + i]);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<unsigned>(d);
  }
  // Four hex digits give at most 0xFFFF, so the narrowing keeps every bit.
  return static_cast<std::uint16_t>(v);
}

constexpr bool is_high_surrogate(unsigned v) {
  return v >= 0xD800 && v <= 0xDBFF;
}
constexpr bool is_low_surrogate(unsigned v) {
  return v >= 0xDC00 && v <= 0xDFFF;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // ASCII runs a word at a time.
    if (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if ((w & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const std::uint8_t c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len =
        support::utf8_sequence_length(text.data() + i, text.data() + text.size());
    // A zero length ends the check as invalid, so a single bad sequence rejects the whole text.
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Steps by the lead byte's length and counts characters; only when `max_chars` are counted and
// bytes remain is the text cut and an ellipsis appended, so "abcd" with 2 gives "ab…", while "ab"
// with 2 comes back whole.
std::string cut_to_chars(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); i += utf8_length(static_cast<std::uint8_t>(text[i]))) {
    if (chars == max_chars) return std::string(text.substr(0, i)) + "\u2026";
    ++chars;
  }
  return std::string(text);
}

std::string display_text(std::string_view bytes, std::size_t max_chars) {
  // Invalid bytes are never cut or shown in part: the whole text becomes the replacement text.
  if (!is_valid_utf8(bytes)) return std::string(kReplacement);
  return cut_to_chars(bytes, max_chars);
}

// Advances `pos` past each digit it accepts; running out of text returns nullopt with `pos` at the
// end, and a non-hex character is skipped over as well.
std::optional<std::uint16_t> read_hex4(std::string_view text, std::size_t& pos) {
  unsigned v = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos >= text.size()) return std::nullopt;
    const int d = hex_value(text[pos]);
    if (d < 0) {
      // The offending character is consumed whole.
      pos = std::min(text.size(), pos + utf8_length(static_cast<std::uint8_t>(text[pos])));
      return std::nullopt;
    }
    ++pos;
    v = v * 16 + static_cast<unsigned>(d);
  }
  return static_cast<std::uint16_t>(v);
}

std::string decode_string_token(std::string_view token) {
  // The quotes are stripped only when both are present, so an unterminated token keeps its opening
  // quote.
  if (token.size() >= 2 && token.front() == '"' && token.back() == '"') {
    token = token.substr(1, token.size() - 2);
  }
  // The check runs on the raw token, so invalid UTF-8 anywhere replaces the whole decoded text.
  if (!is_valid_utf8(token)) return std::string(kReplacement);
  std::size_t slash = token.find('\\');
  // With no backslash the token is its own decoded text.
  if (slash == std::string_view::npos) return std::string(token);

  std::string out;
  out.reserve(token.size());
  std::size_t pos = 0;
  while (slash != std::string_view::npos) {
    out.append(token.substr(pos, slash - pos));
    pos = slash + 1;
    if (pos >= token.size()) {
      out.push_back('\\');  // a trailing backslash stays
      break;
    }
    const char c = token[pos];
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out.push_back(c);
        ++pos;
        break;
      case 'b':
        out.push_back('\b');
        ++pos;
        break;
      case 'f':
        out.push_back('\f');
        ++pos;
        break;
      case 'n':
        out.push_back('\n');
        ++pos;
        break;
      case 'r':
        out.push_back('\r');
        ++pos;
        break;
      case 't':
        out.push_back('\t');
        ++pos;
        break;
      case 'u': {
        ++pos;
        const std::optional<std::uint16_t> v = read_hex4(token, pos);
        if (!v) break;
        if (!is_high_surrogate(*v) && !is_low_surrogate(*v)) {
          append_utf8(out, *v);
        } else if (is_high_surrogate(*v) && pos + 1 < token.size() && token[pos] == '\\' &&
                   token[pos + 1] == 'u') {
          const std::optional<std::uint16_t> w = peek_hex4(token, pos + 2);
          if (w && is_low_surrogate(*w)) {
            append_utf8(out, 0x10000u + ((*v - 0xD800u) << 10) + (*w - 0xDC00u));
            pos += 6;
          }
        }
        // A lone surrogate, whether high, low, or high without a following low half, emits
        // nothing; only its own escape is consumed.
        break;
      }
      default: {
        // Unknown escape: the backslash and the whole character stay as written.
        const std::size_t len = utf8_length(static_cast<std::uint8_t>(c));
        out.push_back('\\');
        out.append(token.substr(pos, len));
        pos += len;
        break;
      }
    }
    slash = token.find('\\', pos);
  }
  // Copies the text after the last escape.
  if (pos < token.size()) out.append(token.substr(pos));
  return out;
}

}  // namespace dravik
