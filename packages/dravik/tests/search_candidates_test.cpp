// The plain-text search tests only the keys and values its byte scan points at. These tests hold
// it to the node-by-node pass on documents made to trip it: escapes, non-ASCII letters whose
// case folding changes lengths or yields ASCII, bytes that are not UTF-8, keys equal to values,
// and strings long enough to cross the vector loop's blocks.
#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <array>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dravik/index.h"
#include "dravik/search.h"

namespace dravik {
namespace {

using detail::SearchWay;

// Pieces of string tokens, as written in the document: ASCII in both cases, letters whose lower
// case differs in length (U+0130, U+1E9E) or is ASCII (U+0130, U+212A KELVIN SIGN), the sigmas,
// other non-ASCII characters (U+212B, U+20AC, U+2026, an emoji), escapes of all of them, and a
// byte that is not UTF-8.
constexpr std::array<std::string_view, 40> kPieces = {
    "a",       "b",          "k",
    "i",       "A",          "B",
    "K",       "I",          "ab",
    "AB",      "aB",         "_",
    " ",       "1.5",        "true",
    "null",    "\u00e4",     "\u00c4",
    "\u00df",  "\u1e9e",     "\u03a3",
    "\u03c3",  "\u03c2",     "\u0130",
    "\u212a",  "\u212b",     "\u20ac",
    "\u2026",  "\U0001F600", "\\n",
    "\\\"",    "\\\\",       "\\/",
    "\\u0041", "\\u00e4",    "\\u00C4",
    "\\u0130", "\\u212A",    "\\ud83d\\ude00",
    "\xFF",
};
// Queries at the edges of case folding and of the scan, beside the ones cut from the document.
constexpr std::array<std::string_view, 30> kQueries = {
    "a",      "A",       "ab",     "AB",     "k",      "K",        "i",      "I",
    "\u0130", "i\u0307", "\u00e4", "\u00c4", "\u00df", "ss",       "\u03c3", "\u03c2",
    "\u03a3", "\"",      "\\",     "\n",     "\uFFFD", "\xEF\xBF", "\xBD",   "1.5",
    "true",   "ab\"",    ":",      "\u212a", "]!",     "\"!",
};

class DocumentMaker {
 public:
  explicit DocumentMaker(std::uint32_t seed) : rng_(seed) {}

  std::string document() {
    std::string out;
    value(out, 0);
    return out;
  }

  std::mt19937& rng() { return rng_; }

 private:
  std::size_t below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }

  std::string string_token() {
    std::string s = "\"";
    // Mostly short; now and then longer than a few vector blocks.
    const std::size_t pieces = below(8) == 0 ? 20 + below(80) : below(6);
    for (std::size_t i = 0; i < pieces; ++i) s += kPieces[below(kPieces.size())];
    s += '"';
    return s;
  }

  void space(std::string& out) {
    if (below(4) == 0) out += below(2) == 0 ? "\n  " : " ";
  }

  void value(std::string& out, int depth) {
    const std::size_t pick = depth >= 4 ? 2 + below(4) : below(6);
    switch (pick) {
      case 0: {
        out += '{';
        const std::size_t n = below(5);
        for (std::size_t i = 0; i < n; ++i) {
          if (i > 0) out += ',';
          space(out);
          const std::string key = string_token();
          out += key;
          out += ':';
          space(out);
          if (below(3) == 0) {
            out += key;  // a value that equals its key
          } else {
            value(out, depth + 1);
          }
        }
        space(out);
        out += '}';
        return;
      }
      case 1: {
        out += '[';
        const std::size_t n = below(5);
        for (std::size_t i = 0; i < n; ++i) {
          if (i > 0) out += ',';
          space(out);
          value(out, depth + 1);
        }
        out += ']';
        return;
      }
      case 2:
      case 3:
        out += string_token();
        return;
      case 4: {
        constexpr std::array<std::string_view, 5> kNumbers = {"1.5", "1.50", "-0", "15e-1", "2"};
        out += kNumbers[below(kNumbers.size())];
        return;
      }
      default: {
        constexpr std::array<std::string_view, 3> kLiterals = {"true", "false", "null"};
        out += kLiterals[below(kLiterals.size())];
        return;
      }
    }
  }

  std::mt19937 rng_;
};

// A query cut from a key or value of the document (at character starts, in changed case), or one
// of the tricky ones.
std::string query_for(std::mt19937& rng, const DocumentIndex& index, std::string_view text) {
  auto below = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  if (below(3) == 0) return std::string(kQueries[below(kQueries.size())]);
  const Node& node = index.nodes[below(index.nodes.size())];
  std::string source;
  if (node.key.is_key() && below(2) == 0) {
    source = decode_string_token(
        text.substr(node.key.key_start(), node.key.key_end() - node.key.key_start()));
  } else if (node.kind() == NodeKind::string) {
    source = decode_string_token(text.substr(node.start, node.end - node.start));
  } else {
    source = std::string(text.substr(node.start, node.end - node.start));
  }
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i <= source.size(); ++i) {
    if (i == source.size() || (static_cast<unsigned char>(source[i]) & 0xC0) != 0x80) {
      starts.push_back(i);
    }
  }
  std::size_t a = starts[below(starts.size())];
  std::size_t b = starts[below(starts.size())];
  if (a == b) {  // the whole text rather than nothing
    a = 0;
    b = source.size();
  }
  std::string q = source.substr(std::min(a, b), std::max(a, b) - std::min(a, b));
  if (below(2) == 0) {
    for (char& c : q) {
      if (c >= 'a' && c <= 'z' && below(2) == 0) c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return q;
}

std::string describe(const SearchOptions& o) {
  return "query \"" + o.query + "\" keys " + std::to_string(o.in_keys) + " values " +
         std::to_string(o.in_values) + " case " + std::to_string(o.case_sensitive) + " exact " +
         std::to_string(o.exact) + " limit " + std::to_string(o.limit) + " root " +
         (o.subtree_root ? std::to_string(*o.subtree_root) : "none");
}

TEST(SearchCandidatesTest, SameHitsAsTestingEveryNode) {
  DocumentMaker maker(20261215);
  std::mt19937& rng = maker.rng();
  auto coin = [&](int one_in) {
    return std::uniform_int_distribution<int>(0, one_in - 1)(rng) == 0;
  };
  std::size_t searches = 0;
  std::size_t with_hits = 0;
  for (int round = 0; round < 3000; ++round) {
    // In a buffer of its exact size, so that the sanitizer build sees any read past the end.
    const std::string made = maker.document();
    const std::vector<char> buffer(made.begin(), made.end());
    const std::string_view text(buffer.data(), buffer.size());
    ScanResult scanned = scan_document(text);
    ASSERT_TRUE(scanned.ok()) << text;
    const DocumentIndex& index = scanned.value();
    for (int q = 0; q < 8; ++q) {
      SearchOptions o;
      o.query = query_for(rng, index, text);
      o.in_keys = !coin(4);
      o.in_values = !o.in_keys || !coin(4);
      o.case_sensitive = coin(2);
      o.exact = coin(4);
      o.limit = coin(3) ? std::uniform_int_distribution<std::uint64_t>(0, 3)(rng)
                        : std::numeric_limits<std::uint64_t>::max();
      if (coin(3)) {
        o.subtree_root = std::uniform_int_distribution<std::uint32_t>(
            0, static_cast<std::uint32_t>(index.nodes.size()))(rng);
      }
      support::Result<SearchResult> expected =
          detail::search_nodes_by(index, text, o, SearchWay::every_node);
      ASSERT_TRUE(expected.ok());
      for (const SearchWay way : {SearchWay::fastest, SearchWay::sse2, SearchWay::portable}) {
        support::Result<SearchResult> got = detail::search_nodes_by(index, text, o, way);
        ASSERT_TRUE(got.ok());
        ASSERT_EQ(got->hits, expected->hits) << describe(o) << "\n" << text;
        ASSERT_EQ(got->truncated, expected->truncated) << describe(o) << "\n" << text;
      }
      ++searches;
      if (!expected->hits.empty()) ++with_hits;
    }
  }
  // The comparison means little unless many searches find something.
  EXPECT_GT(with_hits, searches / 4);
}

// Ignoring case, the scan takes a token without non-ASCII bytes, or with them but without
// U+0130 and U+212A, to lower to ASCII only where its bytes are ASCII. That holds when no other
// character's full lower case holds an ASCII byte.
TEST(SearchCandidatesTest, OnlyTwoNonAsciiCharactersLowerToAscii) {
  std::vector<UChar32> lowering_to_ascii;
  std::string utf8;
  for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
    if (U_IS_SURROGATE(c)) continue;
    utf8.clear();
    char buffer[U8_MAX_LENGTH];
    std::int32_t n = 0;
    U8_APPEND_UNSAFE(buffer, n, c);
    utf8.assign(buffer, static_cast<std::size_t>(n));
    const std::string lower = lowercase_full(utf8);
    for (const char b : lower) {
      if (static_cast<unsigned char>(b) < 0x80) {
        lowering_to_ascii.push_back(c);
        break;
      }
    }
  }
  EXPECT_EQ(lowering_to_ascii, (std::vector<UChar32>{0x130, 0x212A}));
}

}  // namespace
}  // namespace dravik
