// Lookup and brotli decompression of the embedded front-end files.
#include "assets/embedded.h"

#include <brotli/decode.h>

#include <algorithm>

#include "assets/table.h"

namespace larkspan::assets {

// Binary search over table::files, which the generated source keeps sorted by key; if that order
// broke, keys that are present could come back as nullopt.
std::optional<std::string> file_bytes(std::string_view path) {
  const auto it = std::lower_bound(
      table::files.begin(), table::files.end(), path,
      [](const table::File& file, std::string_view key) { return file.key < key; });
  // lower_bound gives the first key not below `path`, so only an exact match counts as a hit.
  if (it == table::files.end() || it->key != path) return std::nullopt;

  // decoded goes in as the buffer's capacity and comes back as the bytes written, so a stream
  // shorter than the recorded size fails the check below.
  std::string out(it->size, '\0');
  std::size_t decoded = out.size();
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(it->compressed.size(), it->compressed.data(), &decoded,
                              reinterpret_cast<std::uint8_t*>(out.data()));
  // The streams are written by the build; a broken one is reported as absent rather than
  // served truncated.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != it->size) return std::nullopt;
  return out;
}

std::vector<std::string> keys() {
  std::vector<std::string> out;
  out.reserve(table::files.size());
  // Copied in table order, which is the sorted key order.
  for (const auto& file : table::files) out.emplace_back(file.key);
  return out;
}

std::vector<std::string> global_script_hashes() {
  return {table::global_script_hashes.begin(), table::global_script_hashes.end()};
}

std::vector<std::string> page_script_hashes(std::string_view page) {
  // Linear scan; the first entry whose page equals `page` is used.
  for (const auto& entry : table::page_script_hashes) {
    if (entry.page == page) return {entry.hashes.begin(), entry.hashes.end()};
  }
  return {};
}

std::span<const std::uint8_t> window_icon_rgba() {
  return table::window_icon;
}

}  // namespace larkspan::assets
