// A corpus for measuring encoding detection: JSON documents of real translated text (a fixture
// drawn from the iso-codes catalogues), from 10 bytes to 64 KiB, each encoded in an encoding its
// language's users have. Built the same way on every run.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace larkspan::testing {

struct CorpusSample {
  std::string language;  // as in the fixture: "de", "zh_TW", ...
  std::string group;     // "Western", "Central", "Cyrillic", ..., "UTF-16"
  std::string encoding;  // the encoding of `bytes`, as the Encoding Standard names it
  bool bom = false;      // `bytes` begins with a byte-order mark
  std::string text;      // the document as UTF-8
  std::string bytes;     // the document as stored in a file
};

// The corpus from the fixture at `fixture` (language<TAB>text lines); empty when it is missing.
// `per_pair` documents for each language and encoding, spread over the sizes.
std::vector<CorpusSample> build_corpus(const std::filesystem::path& fixture,
                                       std::size_t per_pair = 24);

// The size bands the results are counted in.
inline constexpr std::string_view kSizeBands[] = {"10-31 B", "32-255 B", "256 B-4 KiB", "4-64 KiB"};
std::string_view size_band(std::size_t bytes);

struct CorpusOutcome {
  const CorpusSample* sample = nullptr;
  std::string guess;  // the encoding the text was decoded from
  bool right = false;
};

using Detect = std::function<std::string(std::string_view sample)>;

// Reads `bytes` as a file is opened: the encoding its byte-order mark names, else `detect`'s on
// the first 64 KiB; answers the encoding and its decoded text (without the mark) or the
// decoder's error in brackets.
std::pair<std::string, std::string> read_as_opened(std::string_view bytes, const Detect& detect);

// Reads every sample as opened and compares its text with the original.
std::vector<CorpusOutcome> run_corpus(const std::vector<CorpusSample>& corpus,
                                      const Detect& detect);

// The counts per encoding and size band, per group and in all, as a Markdown table; the
// samples without NUL bytes guessed as UTF-16 or UTF-32 are counted too.
std::string corpus_table(const std::vector<CorpusOutcome>& outcomes);

// True when `encoding` is UTF-16 or UTF-32 in either byte order.
bool is_wide(std::string_view encoding);

}  // namespace larkspan::testing
