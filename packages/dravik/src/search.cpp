// Text search over a document's keys and values: plain, whole-word and pattern matching.
#include "dravik/search.h"

#include <algorithm>
#include <chrono>

#include "dravik/index.h"
#include "search_candidates.h"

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

// The tests of one search, made in document order: each decodes one key or scalar value,
// matches it and collects the hit. Both ways of finding the texts to test go through here.
class Pass {
 public:
  Pass(const DocumentIndex& index, std::string_view text, const SearchOptions& options,
       Matcher& matcher, Clock::time_point deadline)
      : index_(index), text_(text), options_(options), matcher_(matcher), deadline_(deadline) {}

  // The key of object member `id`; false once the search is over.
  bool test_key(std::uint32_t id) {
    const KeyRef key = index_.nodes[id].key;
    return consider(
        id, MatchKind::key,
        string_text(text_.substr(key.key_start(), key.key_end() - key.key_start()), scratch_));
  }

  // The value of scalar `id`; false once the search is over.
  bool test_value(std::uint32_t id) {
    const Node& node = index_.nodes[id];
    const std::string_view token = text_.substr(node.start, node.end - node.start);
    if (node.kind() == NodeKind::string)
      return consider(id, MatchKind::value, string_text(token, scratch_));
    return consider(id, MatchKind::value,
                    is_valid_utf8(token) ? token : std::string_view("\uFFFD"));
  }

  support::Result<SearchResult> finish() {
    if (error_) return support::error(std::move(*error_));
    return std::move(result_);
  }

 private:
  // On a match adds the hit, or ends the search when the limit is full.
  bool consider(std::uint32_t id, MatchKind kind, std::string_view candidate) {
    support::Result<bool> matched = matcher_.test(candidate);
    if (!matched.ok()) {
      error_ = matched.error();
      return false;
    }
    if (options_.regex && past_deadline(candidate.size())) {
      error_ = std::string(kRegexTimeLimit);
      return false;
    }
    if (!*matched) return true;
    if (result_.hits.size() >= options_.limit) {
      result_.truncated = true;
      return false;
    }
    result_.hits.push_back(make_search_hit(index_, text_, id, kind));
    return true;
  }

  // Reading the clock costs about as much as testing a short text, so it is read after every
  // few tests, or sooner once they have covered some bytes. Each test is bounded by the
  // matcher's own limits, so the budget is overrun by a few tests at most.
  bool past_deadline(std::size_t tested_bytes) {
    constexpr std::uint32_t kTestsPerReading = 16;
    constexpr std::size_t kBytesPerReading = 16 * 1024;
    ++tests_unclocked_;
    bytes_unclocked_ += tested_bytes;
    if (tests_unclocked_ < kTestsPerReading && bytes_unclocked_ < kBytesPerReading) return false;
    tests_unclocked_ = 0;
    bytes_unclocked_ = 0;
    return Clock::now() > deadline_;
  }

  const DocumentIndex& index_;
  std::string_view text_;
  const SearchOptions& options_;
  Matcher& matcher_;
  Clock::time_point deadline_;
  std::string scratch_;
  SearchResult result_;
  std::optional<std::string> error_;
  std::uint32_t tests_unclocked_ = 0;
  std::size_t bytes_unclocked_ = 0;
};

struct NodeRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;  // exclusive
};

void test_every_node(Pass& pass, std::span<const Node> nodes, NodeRange range,
                     const SearchOptions& options) {
  for (std::uint32_t id = range.first; id < range.last; ++id) {
    const Node& node = nodes[id];
    if (options.in_keys && node.key.is_key() && !pass.test_key(id)) return;
    if (options.in_values && !is_container(node.kind()) && !pass.test_value(id)) return;
  }
}

// A key or scalar value token of the range.
struct Token {
  std::uint32_t id = 0;
  MatchKind kind = MatchKind::value;
  std::size_t end = 0;  // one past its closing byte
};

// Finds the token that holds a byte offset, for offsets that never decrease. Node starts grow
// with the id, a scalar's token runs from its start to its end, and a member's key lies after
// the start of the node before it and before its own start; so the token at an offset belongs
// to the last node starting at or before it (its value) or to the next one (its key).
class TokenFinder {
 public:
  TokenFinder(std::span<const Node> nodes, NodeRange range)
      : nodes_(nodes), last_(range.last), cursor_(range.first) {}

  std::optional<Token> at(std::size_t offset) {
    advance(offset);
    const Node& node = nodes_[cursor_];
    std::uint32_t member = cursor_;
    if (node.start <= offset) {
      if (!is_container(node.kind()) && offset < node.end) {
        return Token{cursor_, MatchKind::value, node.end};
      }
      member = cursor_ + 1;
    }
    if (member < last_) {
      const KeyRef key = nodes_[member].key;
      if (key.is_key() && key.key_start() <= offset && offset < key.key_end()) {
        return Token{member, MatchKind::key, key.key_end()};
      }
    }
    return std::nullopt;
  }

 private:
  // Moves the cursor to the last node of the range that starts at or before `offset`, by
  // doubling steps and then halving: candidates are usually near each other.
  void advance(std::size_t offset) {
    std::size_t lo = cursor_ + 1;
    if (lo >= last_ || nodes_[lo].start > offset) return;
    std::size_t step = 1;
    while (step < last_ - lo && nodes_[lo + step].start <= offset) {
      lo += step;
      step *= 2;
    }
    const std::size_t hi = lo + std::min<std::size_t>(step, last_ - lo);
    const auto past = std::upper_bound(nodes_.begin() + static_cast<std::ptrdiff_t>(lo) + 1,
                                       nodes_.begin() + static_cast<std::ptrdiff_t>(hi), offset,
                                       [](std::size_t o, const Node& n) { return o < n.start; });
    cursor_ = static_cast<std::uint32_t>(past - nodes_.begin()) - 1;
  }

  std::span<const Node> nodes_;
  std::uint32_t last_;
  std::uint32_t cursor_;
};

// Tests only the tokens that hold a candidate of `scan`, in document order, which is the order
// in which the node-by-node pass makes its tests. The bytes searched run from the range's first
// node (its key included) to its end, so every tested token of the range lies inside them.
void test_candidates(Pass& pass, std::span<const Node> nodes, std::string_view text,
                     NodeRange range, const SearchOptions& options, const CandidateScan& scan,
                     CandidateLoop loop) {
  const Node& top = nodes[range.first];
  std::size_t pos = top.key.is_key() ? top.key.key_start() : top.start;
  const std::size_t end = top.end;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  TokenFinder tokens(nodes, range);
  for (;;) {
    const std::size_t at = next_candidate(scan, bytes, pos, end, loop);
    if (at >= end) return;
    const std::optional<Token> token = tokens.at(at);
    if (!token) {
      pos = at + 1;
      continue;
    }
    pos = token->end;
    if (token->kind == MatchKind::key) {
      if (options.in_keys && !pass.test_key(token->id)) return;
    } else if (options.in_values && !pass.test_value(token->id)) {
      return;
    }
  }
}

}  // namespace

std::string_view match_kind_name(MatchKind kind) {
  return kind == MatchKind::key ? "key" : "value";
}

SearchHit make_search_hit(const DocumentIndex& index, std::string_view text, std::uint32_t id,
                          MatchKind kind) {
  TreeRow row = tree_row(index, text, id);
  NodePaths paths = node_paths(index.nodes, text, id, KeyForm::shown);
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

namespace detail {

support::Result<SearchResult> search_nodes_by(const DocumentIndex& index, std::string_view text,
                                              const SearchOptions& options, SearchWay way) {
  if (options.query.empty()) return SearchResult{};
  support::Result<Matcher> matcher = Matcher::create(options);
  if (!matcher.ok()) return support::error(matcher.error());

  const std::span<const Node> nodes = index.nodes;
  NodeRange range{0, static_cast<std::uint32_t>(nodes.size())};
  if (options.subtree_root && *options.subtree_root < nodes.size()) {
    range.first = *options.subtree_root;
    range.last = nodes[range.first].subtree_end;
  }
  if (range.first >= range.last || (!options.in_keys && !options.in_values)) {
    return SearchResult{};
  }

  const Clock::time_point deadline =
      Clock::now() + regex_time_budget(nodes[range.first].end - nodes[range.first].start);
  Pass pass(index, text, options, *matcher, deadline);
  const std::optional<CandidateScan> scan =
      way == SearchWay::every_node ? std::nullopt : plan_candidate_scan(options);
  if (scan) {
    const CandidateLoop loop = way == SearchWay::fastest ? CandidateLoop::widest
                               : way == SearchWay::sse2  ? CandidateLoop::sse2
                                                         : CandidateLoop::portable;
    test_candidates(pass, nodes, text, range, options, *scan, loop);
  } else {
    test_every_node(pass, nodes, range, options);
  }
  return pass.finish();
}

}  // namespace detail

support::Result<SearchResult> search_nodes(const DocumentIndex& index, std::string_view text,
                                           const SearchOptions& options) {
  return detail::search_nodes_by(index, text, options, detail::SearchWay::fastest);
}

}  // namespace dravik
