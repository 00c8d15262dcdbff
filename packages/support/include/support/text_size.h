// The largest text the program takes in: offsets into a text are 32-bit, so a text of 4 GiB
// (2^32 bytes) or more is refused wherever one enters, and every offset of a text taken fits.
#pragma once

#include <cstdint>

namespace support {

inline constexpr std::uint64_t kMaxTextBytes = 0xFFFFFFFF;

}  // namespace support
