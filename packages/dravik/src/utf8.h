// Small UTF-8 helpers shared by the decoder, the rows and the pointer lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/utf8.h"

namespace dravik {

inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the character that starts with `lead` in valid UTF-8.
constexpr std::size_t utf8_length(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// The one encoder, under the name the engine's units call it by.
using support::append_utf8;

}  // namespace dravik
