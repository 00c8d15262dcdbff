// Cutting a text into pieces between UTF-8 characters.
#include "shell/text_pieces.h"

#include <algorithm>

namespace shell {
namespace {

bool continues(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::vector<std::string_view> text_pieces(std::string_view text, std::size_t max_bytes) {
  max_bytes = std::max<std::size_t>(max_bytes, 4);
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t limit = std::min(text.size(), start + max_bytes);
    // Back over the continuation bytes (10xxxxxx, at most three) of the character that would be
    // cut; a text that is not UTF-8 there is cut at the limit all the same.
    std::size_t cut = limit;
    while (cut < text.size() && cut > start && limit - cut < 3 && continues(text[cut])) --cut;
    if (cut == start || (cut < text.size() && continues(text[cut]))) cut = limit;
    pieces.push_back(text.substr(start, cut - start));
    start = cut;
  }
  return pieces;
}

}  // namespace shell
