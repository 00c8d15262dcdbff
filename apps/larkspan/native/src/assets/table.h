// Layout of the constant tables that the build generates from the front-end files; only
// the generated source and embedded.cpp see it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace larkspan::assets::table {

struct File {
  std::string_view key;
  std::span<const std::uint8_t> compressed;
  std::size_t size;  // decompressed size
};

struct PageHashes {
  std::string_view page;
  std::span<const std::string_view> hashes;
};

// Defined in the generated source. `files` is sorted by key.
extern const std::span<const File> files;
extern const std::span<const std::string_view> global_script_hashes;
extern const std::span<const PageHashes> page_script_hashes;
extern const std::span<const std::uint8_t> window_icon;

}  // namespace larkspan::assets::table
