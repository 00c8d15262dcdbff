// A long text cut into pieces for the page, each at most a given size and each cut between two
// UTF-8 characters, so that every piece is valid text on its own.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace shell {

// The pieces of `text` in order; none for an empty text. `max_bytes` is at least 4 (one
// character of UTF-8); a piece is shorter than it only where a character would be cut, or at the
// end.
std::vector<std::string_view> text_pieces(std::string_view text, std::size_t max_bytes);

}  // namespace shell
