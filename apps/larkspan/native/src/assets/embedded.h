// The front-end files built into the executable: the page, its script and its stylesheet,
// each kept brotli-compressed and decompressed on request, plus the window icon and the
// script hashes that go into the page's content-security policy.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace larkspan::assets {

// Side length of the square window icon; its pixels are RGBA, rows top to bottom.
inline constexpr std::size_t kWindowIconSide = 32;
inline constexpr std::size_t kWindowIconBytes = kWindowIconSide * kWindowIconSide * 4;

// The decompressed bytes of the file stored under `path` (an exact key such as
// "/index.html"), or nullopt when no file has that key. Request-path fallbacks are the
// caller's business.
std::optional<std::string> file_bytes(std::string_view path);

// Every stored key, sorted.
std::vector<std::string> keys();

// Hash sources ('sha256-<base64>', quotes included) that hold for every page.
std::vector<std::string> global_script_hashes();

// Hash sources for the inline scripts of one page; empty for a page without any, and for
// a path that is no page.
std::vector<std::string> page_script_hashes(std::string_view page);

// The 32 x 32 window icon, kWindowIconBytes bytes of straight RGBA.
std::span<const std::uint8_t> window_icon_rgba();

}  // namespace larkspan::assets
