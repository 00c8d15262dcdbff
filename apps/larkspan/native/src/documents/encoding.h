// Character encodings of opened files: detection from a byte-order mark or a sample, and
// decoding into UTF-8. Names are those of the Encoding Standard ("UTF-8", "windows-1252",
// "Shift_JIS", ...); UTF-32, which it lacks, keeps ICU's "UTF-32LE" / "UTF-32BE".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"
#include "support/text_size.h"

namespace larkspan::encoding {

// The detector reads at most this many bytes from the start of a file.
inline constexpr std::size_t kSampleBytes = 65536;
using support::kMaxTextBytes;

struct ByteOrderMark {
  std::string_view encoding;  // "UTF-8", "UTF-16LE" or "UTF-16BE"
  std::size_t length = 0;     // bytes to skip
};
// EF BB BF, else FF FE, else FE FF at the start of `bytes`.
std::optional<ByteOrderMark> sniff_bom(std::string_view bytes);

// True when `sample` is valid UTF-8 holding no NUL byte; a multi-byte sequence cut off by the
// sample's end counts as valid. (JSON text never holds a raw NUL, so NULs point to UTF-16/32.)
bool is_utf8_sample(std::string_view sample);

// The encoding of a JSON text without byte-order mark, from its first bytes: "UTF-8" for a UTF-8
// sample; UTF-16 or UTF-32 only where the first character (ASCII in any JSON text) has the zero
// bytes those give it; else uchardet's guess (ICU's detector's where it has none) in the
// Encoding Standard's name, or the other encoding of the same alphabet where that reads as more
// plausible text, or windows-1252 for a short sample that it reads as well.
std::string detect(std::string_view sample);

// The Encoding Standard's name for one of the ICU detector's charset names.
std::string whatwg_name(std::string_view icu_name);

// Decodes `bytes` (no byte-order mark) from `encoding` into UTF-8; every malformed or unmapped
// sequence becomes one U+FFFD, and a malformed sequence never swallows an ASCII byte that follows
// its first byte. Fails when the result would be larger than kMaxTextBytes ("decoded text is
// larger than the 4 GiB limit"), before keeping any of it, or when the encoding is unknown.
support::Result<std::string> decode(std::string_view bytes, std::string_view encoding);

// Gives up to `length` bytes of the input from `offset` on, and at least one unless the input
// ends there.
using PieceReader =
    std::function<support::Result<std::string_view>(std::uint64_t offset, std::size_t length)>;

// decode() over `size` bytes of input read piece by piece, so the input never has to be in
// memory whole: needs the decoded text's size plus a few pieces. A text above `limit` bytes is
// refused as decode() refuses one above kMaxTextBytes. The reader's errors are passed on; input
// that ends early is decoded as far as it goes.
support::Result<std::string> decode_pieces(std::uint64_t size, std::string_view encoding,
                                           const PieceReader& read,
                                           std::uint64_t limit = kMaxTextBytes);

// The most bytes of UTF-8 that `size` bytes of `encoding` can decode into.
std::uint64_t decoded_size_bound(std::uint64_t size, std::string_view encoding);

// Decodes one encoding into UTF-8 from input given in consecutive pieces; a sequence cut by the
// end of a piece is completed by the next one.
class Decoder {
 public:
  // Fails with "unsupported encoding {}" for a name it does not know.
  static support::Result<Decoder> create(std::string_view encoding);
  // ICU's converter for `encoding`, also where create() gives a decoder of its own (UTF-16 and
  // UTF-32); the two are compared in the tests.
  static support::Result<Decoder> create_icu(std::string_view encoding);
  Decoder(Decoder&&) noexcept;
  Decoder& operator=(Decoder&&) noexcept;
  ~Decoder();

  // Appends the UTF-8 of `bytes` to `out`; `last` ends the input, so that a sequence it leaves
  // unfinished becomes U+FFFD.
  support::Status feed(std::string_view bytes, bool last, std::string& out);

 private:
  struct State;
  explicit Decoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The longest prefix of `bytes` of at most `max` bytes that does not end inside a UTF-8
// sequence: a display cut of a long text that leaves no half character behind.
std::string_view utf8_prefix(std::string_view bytes, std::size_t max);

}  // namespace larkspan::encoding
