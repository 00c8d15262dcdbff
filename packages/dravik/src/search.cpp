// Text search over a document's keys and values: plain, whole-word and pattern matching.
#include "dravik/search.h"

#include <chrono>

#include "dravik/index.h"

namespace dravik {
namespace {

using Clock = std::chrono::steady_clock;

// A pattern search may take one second plus one second per MiB of the searched range before it
// gives up: each test is bounded by the matcher's match limit, and this bounds their sum.
Clock::duration regex_time_budget(std::uint64_t range_bytes) {
  const std::chrono::nanoseconds per_mib = std::chrono::seconds(1);
  return std::chrono::seconds(1) + per_mib * static_cast<std::int64_t>(range_bytes >> 20);
}

// The decoded text of a string token, as decode_string_token gives it, without a copy when the
// token holds no escape.
std::string_view string_text(std::string_view token, std::string& scratch) {
  const std::string_view body = token.substr(1, token.size() - 2);  // scanner tokens are quoted
  if (body.find('\\') == std::string_view::npos) {
    return is_valid_utf8(body) ? body : std::string_view("\uFFFD");
  }
  scratch = decode_string_token(token);
  return scratch;
}

}  // namespace

std::string_view match_kind_name(MatchKind kind) {
  return kind == MatchKind::key ? "key" : "value";
}

SearchHit make_search_hit(const DocumentIndex& index, std::string_view text, std::uint32_t id,
                          MatchKind kind) {
  TreeRow row = tree_row(index, text, id);
  NodePaths paths = node_paths(index.nodes, text, id);
  SearchHit hit;
  hit.node_id = id;
  hit.path = std::move(paths.path);
  hit.pointer = std::move(paths.pointer);
  hit.value_type = row.value_type;
  hit.preview = std::move(row.preview);
  hit.line = row.line;
  hit.match_kind = kind;
  return hit;
}

support::Result<SearchResult> search_nodes(const DocumentIndex& index, std::string_view text,
                                           const SearchOptions& options) {
  SearchResult result;
  if (options.query.empty()) return result;
  support::Result<Matcher> matcher = Matcher::create(options);
  if (!matcher.ok()) return support::error(matcher.error());

  const std::span<const Node> nodes = index.nodes;
  std::uint32_t first = 0;
  auto last = static_cast<std::uint32_t>(nodes.size());
  if (options.subtree_root && *options.subtree_root < nodes.size()) {
    first = *options.subtree_root;
    last = nodes[first].subtree_end;
  }
  if (first >= last || (!options.in_keys && !options.in_values)) return result;

  const Clock::time_point deadline =
      Clock::now() + regex_time_budget(nodes[first].end - nodes[first].start);
  std::string scratch;
  // Tests one text; on a match adds the hit, or ends the search when the limit is full.
  // Returns false when the search is over.
  auto consider = [&](std::uint32_t id, MatchKind kind,
                      std::string_view candidate) -> support::Result<bool> {
    support::Result<bool> matched = matcher->test(candidate);
    if (!matched.ok()) return support::error(matched.error());
    if (options.regex && Clock::now() > deadline) {
      return support::error(std::string(kRegexTimeLimit));
    }
    if (!*matched) return true;
    if (result.hits.size() >= options.limit) {
      result.truncated = true;
      return false;
    }
    result.hits.push_back(make_search_hit(index, text, id, kind));
    return true;
  };

  for (std::uint32_t id = first; id < last; ++id) {
    const Node& node = nodes[id];
    if (options.in_keys && node.key.is_key()) {
      const std::string_view key = string_text(
          text.substr(node.key.key_start(), node.key.key_end() - node.key.key_start()), scratch);
      support::Result<bool> go_on = consider(id, MatchKind::key, key);
      if (!go_on.ok()) return support::error(go_on.error());
      if (!*go_on) break;
    }
    if (options.in_values && !is_container(node.kind)) {
      const std::string_view token = text.substr(node.start, node.end - node.start);
      std::string_view candidate;
      if (node.kind == NodeKind::string) {
        candidate = string_text(token, scratch);
      } else {
        candidate = is_valid_utf8(token) ? token : std::string_view("\uFFFD");
      }
      support::Result<bool> go_on = consider(id, MatchKind::value, candidate);
      if (!go_on.ok()) return support::error(go_on.error());
      if (!*go_on) break;
    }
  }
  return result;
}

}  // namespace dravik
