// Key and value search over a scanned document: plain text (exact or contained, with or without
// case) or a regular expression, over the whole document or one subtree, up to a hit limit.
// Keys and string values are decoded one node at a time; numbers, booleans and nulls are matched
// as their source text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dravik/parse.h"
#include "support/result.h"

namespace dravik {

struct SearchOptions {
  std::string query;  // plain text, or the pattern when `regex` is set; used as given
  bool in_keys = false;
  bool in_values = false;
  bool case_sensitive = false;
  bool exact = false;  // plain text only: the whole text must equal the query
  bool regex = false;
  std::optional<std::uint32_t> subtree_root;  // absent, or not a node id: the whole document
  std::uint64_t limit = 0;
};

enum class MatchKind : std::uint8_t { key, value };
// "key" or "value".
std::string_view match_kind_name(MatchKind kind);

struct SearchHit {
  std::uint32_t node_id = 0;
  std::string path;     // display path, as node_paths gives it with shown keys
  std::string pointer;  // RFC 6901, with shown keys
  NodeKind value_type = NodeKind::null;
  std::string preview;     // the node's row preview
  std::uint32_t line = 1;  // line where the node's value starts (also for a key match)
  MatchKind match_kind = MatchKind::value;

  friend bool operator==(const SearchHit&, const SearchHit&) = default;
};

struct SearchResult {
  std::vector<SearchHit> hits;  // in document order, at most `limit`
  bool truncated = false;       // a match beyond the limit exists
};

// What each text is compared with: a needle (lower-cased when case is ignored) or a compiled
// regular expression. Built once per search; holds scratch buffers, so one Matcher serves one
// thread at a time.
class Matcher {
 public:
  // Fails with "invalid regular expression: {}" when `regex` is set and the pattern does not
  // compile.
  static support::Result<Matcher> create(const SearchOptions& options);

  Matcher(Matcher&&) noexcept;
  Matcher& operator=(Matcher&&) noexcept;
  ~Matcher();

  // Whether `haystack` (valid UTF-8) matches. A regular expression that exceeds its match,
  // depth or time budget fails with a text saying so instead of answering.
  support::Result<bool> test(std::string_view haystack);

  struct Impl;

 private:
  explicit Matcher(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Texts of the regular-expression budget failures.
inline constexpr std::string_view kRegexMatchLimit = "regex match limit exceeded";
inline constexpr std::string_view kRegexDepthLimit = "regex depth limit exceeded";
inline constexpr std::string_view kRegexTimeLimit = "regex search time limit exceeded";

// Lower-cases UTF-8 text with the Unicode default full mapping (Final_Sigma included).
std::string lowercase_full(std::string_view text);

// The hit of node `id`: its row's preview, line and kind, and its path and pointer.
SearchHit make_search_hit(const DocumentIndex& index, std::string_view text, std::uint32_t id,
                          MatchKind kind);

// Searches `index` (scanned from `text`). Fails only for an invalid pattern, or when a regular
// expression exceeds its budget (then no hits are returned).
support::Result<SearchResult> search_nodes(const DocumentIndex& index, std::string_view text,
                                           const SearchOptions& options);

namespace detail {
// How search_nodes finds the texts to test. A plain-text search first scans the document's bytes
// for places where a match may start and tests only the keys and values holding one, with the
// widest vector loop the CPU has (fastest: AVX2, else SSE2), the SSE2 loop, or the portable one;
// every_node tests each key and value in turn, as patterns always are. All give the same result.
// Exposed for tests and benchmarks.
enum class SearchWay : std::uint8_t { fastest, sse2, portable, every_node };
support::Result<SearchResult> search_nodes_by(const DocumentIndex& index, std::string_view text,
                                              const SearchOptions& options, SearchWay way);
}  // namespace detail

}  // namespace dravik
