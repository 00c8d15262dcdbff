// Any document and plain-text query: the search that tests only the keys and values its byte
// scan points at (vector and portable loops) answers exactly what testing every node answers.
// Input: one byte of options, one byte of query length, the query, then the document.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dravik/parse.h"
#include "dravik/search.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t flags = data[0];
  const std::size_t query_size = std::min<std::size_t>(data[1] % 16, size - 2);
  const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  // The document in a buffer of its own size, so that a read past its end is seen.
  const std::string_view tail = rest.substr(query_size);
  const std::vector<char> buffer(tail.begin(), tail.end());
  const std::string_view text(buffer.data(), buffer.size());

  const dravik::ScanResult scanned = dravik::scan_document(text);
  if (scanned.ok()) {
    const dravik::DocumentIndex& index = scanned.value();
    dravik::SearchOptions options;
    options.query = std::string(rest.substr(0, query_size));
    options.in_keys = (flags & 1) != 0;
    options.in_values = (flags & 2) != 0;
    options.case_sensitive = (flags & 4) != 0;
    options.exact = (flags & 8) != 0;
    options.limit = (flags & 16) != 0 ? (flags >> 6) : ~std::uint64_t{0};
    if ((flags & 32) != 0) options.subtree_root = static_cast<std::uint32_t>(flags >> 6);
    using dravik::detail::SearchWay;
    const auto expected =
        dravik::detail::search_nodes_by(index, text, options, SearchWay::every_node);
    check(expected.ok());
    for (const SearchWay way : {SearchWay::fastest, SearchWay::sse2, SearchWay::portable}) {
      const auto got = dravik::detail::search_nodes_by(index, text, options, way);
      check(got.ok() && got->hits == expected->hits && got->truncated == expected->truncated);
    }
  }
  return 0;
}
