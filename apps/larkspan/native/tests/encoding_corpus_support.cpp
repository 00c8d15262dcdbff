// The encoding corpus: translated names put into JSON documents of many sizes and shapes and
// encoded through ICU's converters.
#include "encoding_corpus_support.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>

#include "documents/encoding.h"

namespace larkspan::testing {
namespace {

// One language and encoding to test. `group` names the script family used to label table rows, and
// `bom` prepends a byte-order mark to the encoded bytes.
struct Pair {
  std::string_view language;
  std::string_view group;
  std::string_view encoding;
  bool bom = false;
};

// Each language with the encodings its users have; UTF-16 for a few languages of each kind of
// script, with and without a byte-order mark.
std::vector<Pair> pairs() {
  // Yields 83 pairs: 11 Western languages × 3 encodings, 6 Central × 2, 14 single pairs, and 6
  // languages × 2 UTF-16 byte orders × with and without a mark.
  std::vector<Pair> out;
  for (std::string_view language :
       {"de", "fr", "es", "pt", "it", "nl", "sv", "da", "nb", "fi", "ca"}) {
    for (std::string_view encoding : {"windows-1252", "ISO-8859-1", "ISO-8859-15"}) {
      out.push_back({language, "Western", encoding});
    }
  }
  for (std::string_view language : {"pl", "cs", "sk", "hu", "sl", "hr"}) {
    for (std::string_view encoding : {"windows-1250", "ISO-8859-2"}) {
      out.push_back({language, "Central", encoding});
    }
  }
  out.push_back({"ru", "Cyrillic", "windows-1251"});
  out.push_back({"ru", "Cyrillic", "KOI8-R"});
  out.push_back({"uk", "Cyrillic", "windows-1251"});
  out.push_back({"bg", "Cyrillic", "windows-1251"});
  out.push_back({"sr", "Cyrillic", "windows-1251"});
  out.push_back({"el", "Greek", "windows-1253"});
  out.push_back({"tr", "Turkish", "windows-1254"});
  out.push_back({"he", "Hebrew", "windows-1255"});
  out.push_back({"ar", "Arabic", "windows-1256"});
  out.push_back({"ja", "Japanese", "Shift_JIS"});
  out.push_back({"ja", "Japanese", "EUC-JP"});
  out.push_back({"zh_CN", "Chinese", "GBK"});
  out.push_back({"zh_TW", "Chinese", "Big5"});
  out.push_back({"ko", "Korean", "EUC-KR"});
  for (std::string_view language : {"de", "ru", "el", "ar", "ja", "zh_CN"}) {
    for (std::string_view encoding : {"UTF-16LE", "UTF-16BE"}) {
      for (bool bom : {false, true}) out.push_back({language, "UTF-16", encoding, bom});
    }
  }
  return out;
}

// ICU's converter that writes what our decoder reads for an Encoding Standard name.
std::string icu_encoder(std::string_view encoding) {
  // Every name other than `Shift_JIS` is opened in ICU under the same name.
  if (encoding == "Shift_JIS") return "windows-31j";
  return std::string(encoding);
}

// Deleter so that `unique_ptr` closes the converter on every return path.
struct ConverterClose {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// `text` (UTF-8) in `encoding`, or nothing when a character has no code there.
std::optional<std::string> encode(std::string_view text, std::string_view encoding) {
  // One `err` is threaded through every ICU call; ICU calls return at once when it already holds a
  // failure, so checking after each step catches the first error. The STOP callback turns an
  // unmappable character into an error instead of a substitute byte. `units` can hold the result
  // because UTF-16 never needs more units than UTF-8 has bytes, plus one for the terminator. `out`
  // allows 4 bytes per unit plus 8.
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterClose> conv(ucnv_open(icu_encoder(encoding).c_str(), &err));
  if (U_FAILURE(err)) return std::nullopt;
  ucnv_setFromUCallBack(conv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  std::u16string units(text.size() + 1, u'\0');
  int32_t length = 0;
  u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &length, text.data(),
                static_cast<int32_t>(text.size()), &err);
  if (U_FAILURE(err)) return std::nullopt;
  std::string out(static_cast<std::size_t>(length) * 4 + 8, '\0');
  const int32_t n = ucnv_fromUChars(conv.get(), out.data(), static_cast<int32_t>(out.size()),
                                    units.data(), length, &err);
  if (U_FAILURE(err)) return std::nullopt;
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Only quote and backslash are escaped; every other byte, non-ASCII included, passes through
// unchanged.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// True when any byte has its high bit set, which in UTF-8 marks any character beyond ASCII.
bool has_non_ascii(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
}

// Sequence length from a UTF-8 lead byte: for example 0xC3 gives 2, 0xE3 gives 3 and 0xF0 gives 4.
std::size_t utf8_length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Hashes language, encoding and a `+`/`-` mark flag. Each pair therefore gets its own fixed random
// stream, and the corpus is the same on every run.
std::uint32_t seed_of(const Pair& pair) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (std::string_view part :
       {pair.language, pair.encoding, std::string_view(pair.bom ? "+" : "-")}) {
    for (char c : part) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  return h;
}

// Builds the documents of one pair from the texts that its encoding can hold.
class PairBuilder {
 public:
  // Keeps only the texts that encode in this pair's encoding and decode back unchanged through the
  // app's own decoder. Every pick is therefore representable and round-trips. `unit_` is the byte
  // width of an ASCII character: 2 for UTF-16, otherwise 1.
  PairBuilder(const Pair& pair, const std::vector<std::string>& texts)
      : pair_(pair), random_(seed_of(pair)) {
    unit_ = pair.encoding.starts_with("UTF-16") ? 2 : 1;
    for (const std::string& text : texts) {
      auto bytes = encode(text, pair.encoding);
      if (!bytes) continue;
      auto back = encoding::decode(*bytes, pair.encoding);
      if (!back || *back != text) continue;
      pool_.push_back(text);
    }
  }

  bool empty() const { return pool_.empty(); }

  // A document of about `target` bytes once encoded (never more than 64 KiB).
  std::string document(std::size_t target) {
    // Targets under 64 bytes become one short string of at least 10 bytes; larger targets become
    // record documents.
    return target < 64 ? tiny(std::max<std::size_t>(target, 10)) : records(target);
  }

 private:
  // An ASCII byte costs `unit_`. Each non-ASCII character is encoded once and its size cached in
  // `sizes_`; one that cannot be encoded counts 0. In UTF-16LE, `a` costs 2 and `é` costs 2.
  std::size_t encoded_size(std::string_view text) const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t length = utf8_length(static_cast<unsigned char>(text[i]));
      if (length == 1) {
        n += unit_;
      } else {
        const std::string c(text.substr(i, length));
        auto [at, fresh] = sizes_.try_emplace(c, 0);
        if (fresh) at->second = encode(c, pair_.encoding).value_or(std::string()).size();
        n += at->second;
      }
      i += length;
    }
    return n;
  }

  const std::string& pick() { return pool_[random_() % pool_.size()]; }

  // One short string in a small shape, cut to fit, always holding a character beyond ASCII.
  std::string tiny(std::size_t target) {
    // Five wrappers; `{"",""}` leaves a bare JSON string.
    static constexpr std::pair<std::string_view, std::string_view> kShapes[] = {
        {"[", "]"}, {"{\"k\":", "}"}, {"{\"name\":", "}"}, {"", ""}, {"[1,", "]"}};
    const auto& [open, close] = kShapes[random_() % std::size(kShapes)];
    // A run of names from one with a character beyond ASCII, from the start of that word on.
    std::string stream;
    // Up to 1000 draws for a name with a non-ASCII byte. The text is taken from the start of the
    // word holding that byte, found as the last space at or before it.
    for (int tries = 0; tries < 1000 && stream.empty(); ++tries) {
      const std::string& first = pick();
      if (!has_non_ascii(first)) continue;
      const std::size_t at = static_cast<std::size_t>(
          std::find_if(first.begin(), first.end(), [](char c) { return (c & 0x80) != 0; }) -
          first.begin());
      const std::size_t word = first.rfind(' ', at);
      stream = first.substr(word == std::string::npos ? 0 : word + 1);
    }
    while (stream.size() < 200) stream += ", " + pick();
    // Wrapper characters plus the two quotes, in encoded bytes. For `[`…`]` in UTF-16 that is (1 +
    // 1 + 2) × 2 = 8.
    const std::size_t overhead = (open.size() + close.size() + 2) * unit_;
    std::string cut;
    std::size_t size = overhead;
    for (std::size_t i = 0; i < stream.size();) {
      const std::size_t length = utf8_length(static_cast<unsigned char>(stream[i]));
      const std::size_t more = encoded_size(std::string_view(stream).substr(i, length));
      // Cuts only at character boundaries and stops before exceeding `target`, but never before
      // the size reaches 10.
      if (size + more > target && size >= 10) break;
      cut += stream.substr(i, length);
      size += more;
      i += length;
    }
    return std::string(open) + json_string(cut) + std::string(close);
  }

  // Records in one of three shapes, as many as fit in `target` bytes (at least one).
  std::string records(std::size_t target) {
    // Capped at `encoding::kSampleBytes`. Shape 0 is an indented array, shape 1 an object, and
    // shape 2 newline-delimited records with no wrapper.
    target = std::min<std::size_t>(target, encoding::kSampleBytes);
    const unsigned shape = random_() % 3;
    std::string out = shape == 0 ? "[\n" : shape == 1 ? "{" : "";
    // The opening bytes plus room for two closing characters, in encoded bytes.
    std::size_t size = out.size() * unit_ + 2 * unit_;
    for (unsigned n = 1;; ++n) {
      std::string record;
      const std::string id = std::to_string(n);
      if (shape == 0) {
        record = std::string(n > 1 ? ",\n" : "") + "  {\"id\": " + id +
                 ", \"name\": " + json_string(pick()) + ", \"common\": " + json_string(pick()) +
                 "}";
      } else if (shape == 1) {
        record = std::string(n > 1 ? "," : "") + "\"k" + id + "\":" + json_string(pick());
      } else {
        record = "{\"id\":" + id + ",\"name\":" + json_string(pick()) + "}\n";
      }
      const std::size_t more = encoded_size(record);
      // The first record is always kept, even when it alone exceeds `target`.
      if (n > 1 && size + more > target) break;
      out += record;
      size += more;
    }
    return out + (shape == 0 ? "\n]" : shape == 1 ? "}" : "");
  }

  Pair pair_;
  std::mt19937 random_;
  std::size_t unit_ = 1;
  std::vector<std::string> pool_;
  mutable std::map<std::string, std::size_t, std::less<>> sizes_;  // per character
};

}  // namespace

bool is_wide(std::string_view encoding) {
  return encoding.starts_with("UTF-16") || encoding.starts_with("UTF-32");
}

// Bands split at 32, 256 and 4096 bytes.
std::string_view size_band(std::size_t bytes) {
  if (bytes < 32) return kSizeBands[0];
  if (bytes < 256) return kSizeBands[1];
  if (bytes < 4096) return kSizeBands[2];
  return kSizeBands[3];
}

// Fixture lines are `language<TAB>text`, and lines without a tab are skipped. An unreadable or
// empty fixture gives an empty corpus.
std::vector<CorpusSample> build_corpus(const std::filesystem::path& fixture, std::size_t per_pair) {
  std::ifstream in(fixture);
  std::map<std::string, std::vector<std::string>, std::less<>> texts;
  for (std::string line; std::getline(in, line);) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) texts[line.substr(0, tab)].push_back(line.substr(tab + 1));
  }
  std::vector<CorpusSample> corpus;
  if (texts.empty()) return corpus;
  for (const Pair& pair : pairs()) {
    auto found = texts.find(pair.language);
    if (found == texts.end()) continue;
    PairBuilder builder(pair, found->second);
    if (builder.empty()) continue;
    for (std::size_t i = 0; i < per_pair; ++i) {
      // Spread evenly over the logarithm of the size, 10 bytes to 64 KiB.
      const double step = (std::log(65536.0) - std::log(10.0)) / static_cast<double>(per_pair);
      const auto target = static_cast<std::size_t>(
          std::exp(std::log(10.0) + step * (static_cast<double>(i) + 0.5)));
      CorpusSample sample;
      sample.language = pair.language;
      sample.group = pair.group;
      sample.encoding = pair.encoding;
      sample.bom = pair.bom;
      sample.text = builder.document(target);
      sample.bytes = *encode(sample.text, pair.encoding);
      // The mark is the standard one for the byte order: FF FE for little-endian, FE FF for
      // big-endian.
      if (pair.bom) {
        sample.bytes.insert(0, pair.encoding == "UTF-16LE" ? "\xFF\xFE" : "\xFE\xFF");
      }
      corpus.push_back(std::move(sample));
    }
  }
  return corpus;
}

// A byte-order mark decides the encoding and is stripped; otherwise `detect` sees only the first
// `kSampleBytes`. A UTF-8 guess returns the bytes undecoded. A failed decode returns its error in
// parentheses, which then never equals the sample text.
std::pair<std::string, std::string> read_as_opened(std::string_view bytes, const Detect& detect) {
  std::string guess;
  if (auto bom = encoding::sniff_bom(bytes)) {
    guess = bom->encoding;
    bytes.remove_prefix(bom->length);
  } else {
    guess = detect(bytes.substr(0, encoding::kSampleBytes));
  }
  if (guess == "UTF-8") return {guess, std::string(bytes)};  // kept as it is, invalid bytes too
  auto text = encoding::decode(bytes, guess);
  return {guess, text ? std::move(text).value() : "(" + text.error() + ")"};
}

std::vector<CorpusOutcome> run_corpus(const std::vector<CorpusSample>& corpus,
                                      const Detect& detect) {
  std::vector<CorpusOutcome> outcomes;
  for (const CorpusSample& sample : corpus) {
    auto [guess, text] = read_as_opened(sample.bytes, detect);
    // A sample counts as right only if the text read equals the original exactly.
    const bool right = text == sample.text;
    outcomes.push_back({&sample, std::move(guess), right});
  }
  return outcomes;
}

std::string corpus_table(const std::vector<CorpusOutcome>& outcomes) {
  struct Count {
    std::size_t right = 0;
    std::size_t all = 0;
    void add(bool r) {
      right += r ? 1 : 0;
      ++all;
    }
  };
  auto cell = [](const Count& c) {
    return c.all == 0 ? std::string("-") : std::to_string(c.right) + "/" + std::to_string(c.all);
  };
  // Rows are keyed by group, encoding and mark, and listed in the order first met, not sorted.
  std::vector<std::string> rows;  // in order of first appearance
  std::map<std::string, std::map<std::string_view, Count>> cells;
  std::map<std::string, Count> totals;
  std::map<std::string, std::map<std::string, std::size_t>> wrong;
  std::map<std::string_view, Count> bands;
  Count all;
  std::size_t wide_without_nul = 0;
  for (const CorpusOutcome& o : outcomes) {
    const CorpusSample& s = *o.sample;
    std::string row = s.group + " " + s.encoding + (s.bom ? " (mark)" : "");
    if (!cells.contains(row)) rows.push_back(row);
    const std::string_view band = size_band(s.bytes.size());
    cells[row][band].add(o.right);
    totals[row].add(o.right);
    bands[band].add(o.right);
    all.add(o.right);
    if (!o.right) ++wrong[row][o.guess];
    // Counts samples guessed as UTF-16 or UTF-32 whose bytes contain no zero byte.
    if (is_wide(o.guess) && s.bytes.find('\0') == std::string::npos) ++wide_without_nul;
  }
  std::ostringstream out;
  out << "| encoding |";
  for (std::string_view band : kSizeBands) out << " " << band << " |";
  out << " all | wrongly read as |\n|---|";
  // One separator for each band plus one for "all"; the first column's separator was written
  // before the loop and the last column's after it.
  for (std::size_t i = 0; i <= std::size(kSizeBands); ++i) out << "---|";
  out << "---|\n";
  for (const std::string& row : rows) {
    out << "| " << row << " |";
    for (std::string_view band : kSizeBands) out << " " << cell(cells[row][band]) << " |";
    out << " " << cell(totals[row]) << " |";
    std::vector<std::pair<std::size_t, std::string>> guesses;
    for (const auto& [guess, n] : wrong[row]) guesses.emplace_back(n, guess);
    // Sorts the wrong guesses by count, highest first, and shows up to three as "name count".
    std::sort(guesses.rbegin(), guesses.rend());
    for (std::size_t i = 0; i < guesses.size() && i < 3; ++i) {
      out << (i ? ", " : " ") << guesses[i].second << " " << guesses[i].first;
    }
    out << " |\n";
  }
  out << "| all |";
  for (std::string_view band : kSizeBands) out << " " << cell(bands[band]) << " |";
  out << " " << cell(all) << " | |\n";
  out << "\nsamples without NUL bytes read as UTF-16 or UTF-32: " << wide_without_nul << "\n";
  return out.str();
}

}  // namespace larkspan::testing
