// Charset detection (byte-order mark, UTF-8 check, ICU's detector) and decoding into UTF-8.
#include "documents/encoding.h"

#include <uchardet.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucsdet.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/huge_pages.h"
#include "support/utf8.h"

namespace larkspan::encoding {
namespace {

constexpr std::string_view kTooLarge = "decoded text is larger than the 4 GiB limit";

// ICU detector charset names and the Encoding Standard's names for them. ISO-8859-1 and
// ISO-8859-9 are decoded as their Windows supersets, as the Encoding Standard's labels say.
// IBM420/IBM424 (EBCDIC) have no counterpart and fall back to windows-1252.
constexpr std::pair<std::string_view, std::string_view> kDetectorNames[] = {
    {"UTF-8", "UTF-8"},
    {"UTF-16BE", "UTF-16BE"},
    {"UTF-16LE", "UTF-16LE"},
    {"UTF-32BE", "UTF-32BE"},
    {"UTF-32LE", "UTF-32LE"},
    {"Shift_JIS", "Shift_JIS"},
    {"ISO-2022-JP", "ISO-2022-JP"},
    {"ISO-2022-CN", "replacement"},
    {"ISO-2022-KR", "replacement"},
    {"GB18030", "gb18030"},
    {"EUC-JP", "EUC-JP"},
    {"EUC-KR", "EUC-KR"},
    {"Big5", "Big5"},
    {"ISO-8859-1", "windows-1252"},
    {"ISO-8859-2", "ISO-8859-2"},
    {"ISO-8859-5", "ISO-8859-5"},
    {"ISO-8859-6", "ISO-8859-6"},
    {"ISO-8859-7", "ISO-8859-7"},
    {"ISO-8859-8", "ISO-8859-8"},
    {"ISO-8859-8-I", "ISO-8859-8-I"},
    {"ISO-8859-9", "windows-1254"},
    {"windows-1250", "windows-1250"},
    {"windows-1251", "windows-1251"},
    {"windows-1252", "windows-1252"},
    {"windows-1253", "windows-1253"},
    {"windows-1254", "windows-1254"},
    {"windows-1255", "windows-1255"},
    {"windows-1256", "windows-1256"},
    {"KOI8-R", "KOI8-R"},
};

// The single-byte encodings of the Encoding Standard. Their upper halves come from ICU's
// converter of the same name, corrected where ICU's table differs from the standard's index;
// ISO-8859-16 is missing from ICU's data and is tabled here.
constexpr std::string_view kSingleByte[] = {
    "IBM866",       "ISO-8859-2",   "ISO-8859-3",     "ISO-8859-4",     "ISO-8859-5",
    "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8",     "ISO-8859-8-I",   "ISO-8859-10",
    "ISO-8859-13",  "ISO-8859-14",  "ISO-8859-15",    "ISO-8859-16",    "KOI8-R",
    "KOI8-U",       "macintosh",    "windows-874",    "windows-1250",   "windows-1251",
    "windows-1252", "windows-1253", "windows-1254",   "windows-1255",   "windows-1256",
    "windows-1257", "windows-1258", "x-mac-cyrillic", "x-user-defined",
};

struct Override {
  std::string_view encoding;
  unsigned char byte;
  char16_t code;
};
constexpr Override kOverrides[] = {
    {"KOI8-U", 0xAE, 0x045E},      {"KOI8-U", 0xBE, 0x040E},       {"windows-874", 0xDB, 0xFFFD},
    {"windows-874", 0xDC, 0xFFFD}, {"windows-874", 0xDD, 0xFFFD},  {"windows-874", 0xDE, 0xFFFD},
    {"windows-874", 0xFC, 0xFFFD}, {"windows-874", 0xFD, 0xFFFD},  {"windows-874", 0xFE, 0xFFFD},
    {"windows-874", 0xFF, 0xFFFD}, {"windows-1253", 0xAA, 0xFFFD}, {"windows-1255", 0xCA, 0x05BA},
};

constexpr char16_t kIso885916High[128] = {
    0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087, 0x0088, 0x0089, 0x008A, 0x008B,
    0x008C, 0x008D, 0x008E, 0x008F, 0x0090, 0x0091, 0x0092, 0x0093, 0x0094, 0x0095, 0x0096, 0x0097,
    0x0098, 0x0099, 0x009A, 0x009B, 0x009C, 0x009D, 0x009E, 0x009F, 0x00A0, 0x0104, 0x0105, 0x0141,
    0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB, 0x0179, 0x00AD, 0x017A, 0x017B,
    0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7, 0x017E, 0x010D, 0x0219, 0x00BB,
    0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0106, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x0110, 0x0143, 0x00D2, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x015A, 0x0170, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0118, 0x021A, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
    0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x015B,
    0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF,
};

// Encodings in which every ASCII byte is a character of its own: a malformed sequence that
// took in an ASCII byte gives it back.
constexpr std::string_view kAsciiSafeMultiByte[] = {"Shift_JIS", "EUC-JP",  "EUC-KR",
                                                    "Big5",      "gb18030", "GBK"};

template <std::size_t N>
bool listed(const std::string_view (&list)[N], std::string_view name) {
  for (std::string_view entry : list) {
    if (entry == name) return true;
  }
  return false;
}

// ICU's converter for an Encoding Standard name.
std::string_view icu_converter(std::string_view name) {
  if (name == "Big5") return "ibm-1375_P100-2008";  // Big5 with the HKSCS extension
  if (name == "GBK") return "gb18030";              // the standard decodes GBK as gb18030
  if (name == "ISO-8859-8-I") return "ISO-8859-8";
  if (name == "Shift_JIS") return "windows-31j";
  return name;
}

struct ConverterClose {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

// How the to-Unicode callback writes a malformed or unmapped sequence.
struct CallbackMode {
  // ASCII bytes inside the sequence (after its first byte) are written as themselves and each
  // run of other bytes as one U+FFFD; otherwise the whole sequence is one U+FFFD.
  bool ascii_back = false;
  // ICU's Shift_JIS tables swap the controls 0x1A, 0x1C and 0x7F the IBM way; the decoder swaps
  // them back afterwards, so bytes given back are written in the swapped form too.
  bool ibm_controls = false;
};
constexpr CallbackMode kWholeSequence{};
constexpr CallbackMode kAsciiBack{true, false};
constexpr CallbackMode kAsciiBackIbm{true, true};

// ICU's code for the control bytes of an IBM table, and back.
char16_t ibm_control(unsigned char byte) {
  switch (byte) {
    case 0x1A:
      return 0x1C;
    case 0x1C:
      return 0x7F;
    case 0x7F:
      return 0x1A;
    default:
      return byte;
  }
}
char standard_control(char c) {
  switch (c) {
    case 0x1C:
      return 0x1A;
    case 0x7F:
      return 0x1C;
    case 0x1A:
      return 0x7F;
    default:
      return c;
  }
}

void U_CALLCONV to_unicode_callback(const void* context, UConverterToUnicodeArgs* args,
                                    const char* units, int32_t length,
                                    UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  *err = U_ZERO_ERROR;
  const auto& mode = *static_cast<const CallbackMode*>(context);
  UChar out[64];
  int32_t n = 0;
  bool in_run = false;
  for (int32_t i = 0; i < length && n < 62; ++i) {
    const auto byte = static_cast<unsigned char>(units[i]);
    if (mode.ascii_back && byte < 0x80 && i > 0) {
      out[n++] = mode.ibm_controls ? ibm_control(byte) : byte;
      in_run = false;
    } else if (!in_run) {
      out[n++] = 0xFFFD;
      in_run = true;
    }
    if (!mode.ascii_back) break;
  }
  if (n == 0) out[n++] = 0xFFFD;
  ucnv_cbToUWriteUChars(args, out, n, 0, err);
}

support::Result<Converter> open_converter(std::string_view name, const CallbackMode* mode) {
  UErrorCode err = U_ZERO_ERROR;
  Converter conv(ucnv_open(std::string(icu_converter(name)).c_str(), &err));
  if (U_FAILURE(err) || !conv) return support::error("unsupported encoding " + std::string(name));
  ucnv_setToUCallBack(conv.get(), to_unicode_callback, mode, nullptr, nullptr, &err);
  if (U_FAILURE(err)) return support::error("unsupported encoding " + std::string(name));
  return conv;
}

using ByteTable = std::array<char16_t, 256>;

support::Result<ByteTable> build_table(std::string_view name) {
  ByteTable table{};
  for (unsigned b = 0; b < 0x80; ++b) table[b] = static_cast<char16_t>(b);
  if (name == "x-user-defined") {
    for (unsigned b = 0x80; b < 0x100; ++b) table[b] = static_cast<char16_t>(0xF780 + b - 0x80);
    return table;
  }
  if (name == "ISO-8859-16") {
    for (unsigned b = 0x80; b < 0x100; ++b) table[b] = kIso885916High[b - 0x80];
    return table;
  }
  auto conv = open_converter(name, &kWholeSequence);
  if (!conv) return support::error(std::move(conv).error());
  for (unsigned b = 0x80; b < 0x100; ++b) {
    const char in = static_cast<char>(b);
    UChar out[4];
    UErrorCode err = U_ZERO_ERROR;
    ucnv_reset(conv->get());
    const int32_t n = ucnv_toUChars(conv->get(), out, 4, &in, 1, &err);
    table[b] = (U_SUCCESS(err) && n == 1) ? out[0] : char16_t{0xFFFD};
  }
  for (const Override& o : kOverrides) {
    if (o.encoding == name) table[o.byte] = o.code;
  }
  return table;
}

support::Result<const ByteTable*> single_byte_table(std::string_view name) {
  static std::mutex mutex;
  static std::map<std::string, ByteTable, std::less<>> tables;
  std::lock_guard lock(mutex);
  if (auto found = tables.find(name); found != tables.end()) return &found->second;
  auto table = build_table(name);
  if (!table) return support::error(std::move(table).error());
  return &tables.emplace(std::string(name), *table).first->second;
}

// The most UTF-8 bytes one byte of input can give: a lone byte may become U+FFFD (3 bytes).
constexpr std::uint64_t kMaxGrowth = 3;

// Input is handed to ICU in pieces of this size, far below its 2^31-byte limits on the source
// and target of one call.
constexpr std::size_t kIcuPiece = std::size_t{16} << 20;

}  // namespace

// UTF-16 and UTF-32, decoded by hand: ICU's converters take several times as long on them, and
// large files in them are common. A malformed unit, a lone surrogate and a unit cut off by the
// end each give one U+FFFD, as the Encoding Standard's UTF-16 decoders do.
struct Units {
  unsigned width = 2;  // bytes per code unit
  bool big_endian = false;
  std::array<unsigned char, 4> partial{};  // a unit cut by the end of a piece
  unsigned partial_length = 0;
  std::uint32_t lead = 0;  // a leading surrogate waiting for its trailing one

  std::uint32_t unit(const unsigned char* p) const {
    if (width == 2) return big_endian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
    return big_endian ? (std::uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3])
                      : (std::uint32_t{p[3]} << 24 | p[2] << 16 | p[1] << 8 | p[0]);
  }

  // ASCII text is the common case: its units are checked and narrowed kRunUnits at a time.
  static constexpr std::size_t kRunUnits = 16;

  // When the kRunUnits units at `p` are all below U+0080, writes them as kRunUnits bytes at `w`
  // and answers true; else writes nothing.
  bool ascii_run(const unsigned char* p, char* w) const {
#if defined(__SSE2__)
    const auto load = [p](int k) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + k);
    };
    // The bits that must be clear in each unit as it lies in memory, read as a little-endian
    // lane: all but the low 7 bits of the value.
    const __m128i mask =
        width == 2 ? _mm_set1_epi16(static_cast<short>(big_endian ? 0x80FF : 0xFF80))
                   : _mm_set1_epi32(big_endian ? 0x80FFFFFF : static_cast<int>(0xFFFFFF80));
    __m128i v[4];
    const int vectors = width == 2 ? 2 : 4;
    __m128i any = _mm_setzero_si128();
    for (int k = 0; k < vectors; ++k) {
      v[k] = load(k);
      any = _mm_or_si128(any, v[k]);
    }
    const __m128i zero = _mm_setzero_si128();
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(any, mask), zero)) != 0xFFFF) return false;
    __m128i bytes;
    if (width == 2) {
      if (big_endian) {
        v[0] = _mm_srli_epi16(v[0], 8);
        v[1] = _mm_srli_epi16(v[1], 8);
      }
      bytes = _mm_packus_epi16(v[0], v[1]);
    } else {
      if (big_endian) {
        for (__m128i& x : v) x = _mm_srli_epi32(x, 24);
      }
      bytes = _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), bytes);
    return true;
#else
    char bytes[kRunUnits];
    for (std::size_t k = 0; k < kRunUnits; ++k) {
      const std::uint32_t u = unit(p + k * width);
      if (u >= 0x80) return false;
      bytes[k] = static_cast<char>(u);
    }
    std::memcpy(w, bytes, kRunUnits);
    return true;
#endif
  }

  // Writes `c` as UTF-8 at `w`; answers the end.
  static char* put(std::uint32_t c, char* w) {
    return w + support::encode_utf8(c, w);
  }

  // Decodes one unit to `w` (at most 7 bytes: a U+FFFD for a waiting surrogate, then the unit).
  char* take(std::uint32_t u, char* w) {
    const bool leading = u >= 0xD800 && u <= 0xDBFF;
    const bool trailing = u >= 0xDC00 && u <= 0xDFFF;
    if (width == 4) return put(u > 0x10FFFF || leading || trailing ? 0xFFFD : u, w);
    if (lead != 0) {
      if (trailing) {
        const std::uint32_t c = 0x10000 + ((lead - 0xD800) << 10) + (u - 0xDC00);
        lead = 0;
        return put(c, w);
      }
      w = put(0xFFFD, w);
      lead = 0;
    }
    if (leading) {
      lead = u;
      return w;
    }
    return put(trailing ? 0xFFFD : u, w);
  }

  void take(std::uint32_t u, std::string& out) {
    char bytes[8];
    out.append(bytes, static_cast<std::size_t>(take(u, bytes) - bytes));
  }

  void feed(std::string_view bytes, bool last, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (partial_length > 0 && i < n) {
      partial[partial_length++] = p[i++];
      if (partial_length == width) {
        take(unit(partial.data()), out);
        partial_length = 0;
      }
    }
    // Written in blocks through a pointer: room for a block's longest output, cut back to what
    // was written, so the zero-fill of resize() reaches at most one block beyond the text.
    constexpr std::size_t kBlockUnits = 65536;
    while (i + width <= n) {
      const std::size_t units = std::min((n - i) / width, kBlockUnits);
      const std::size_t at = out.size();
      out.resize(at + units * 4 + 3);
      char* w = out.data() + at;
      std::size_t k = 0;
      while (k < units) {
        if (k + kRunUnits <= units && lead == 0 && ascii_run(p + i, w)) {
          w += kRunUnits;
          k += kRunUnits;
          i += kRunUnits * width;
          continue;
        }
        // Up to the next run's start, so that an ASCII run after a few other units is seen.
        const std::size_t stop = std::min(units, k + kRunUnits);
        for (; k < stop; ++k, i += width) w = take(unit(p + i), w);
      }
      out.resize(static_cast<std::size_t>(w - out.data()));
    }
    while (i < n) partial[partial_length++] = p[i++];
    if (last && (partial_length > 0 || lead != 0)) {
      char bytes[4];
      out.append(bytes, static_cast<std::size_t>(put(0xFFFD, bytes) - bytes));
      partial_length = 0;
      lead = 0;
    }
  }
};

struct Decoder::State {
  enum class Kind { replacement, single_byte, units, icu } kind = Kind::icu;
  Units units;
  std::string name;
  const ByteTable* table = nullptr;
  bool shift_jis = false;
  bool replaced = false;  // the replacement encoding wrote its one U+FFFD
  Converter source;
  Converter utf8;
  std::array<UChar, 16384> pivot{};
  UChar* pivot_source = nullptr;
  UChar* pivot_target = nullptr;
  bool reset = true;

  support::Status feed_icu(std::string_view bytes, bool last, std::string& out);
};

Decoder::Decoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;
Decoder::~Decoder() = default;

support::Result<Decoder> Decoder::create(std::string_view encoding) {
  auto state = std::make_unique<State>();
  state->name = std::string(encoding);
  if (encoding == "replacement") {
    state->kind = State::Kind::replacement;
  } else if (encoding == "UTF-16LE" || encoding == "UTF-16BE" || encoding == "UTF-32LE" ||
             encoding == "UTF-32BE") {
    state->kind = State::Kind::units;
    state->units.width = encoding.starts_with("UTF-16") ? 2 : 4;
    state->units.big_endian = encoding.ends_with("BE");
  } else if (listed(kSingleByte, encoding)) {
    auto table = single_byte_table(encoding);
    if (!table) return support::error(std::move(table).error());
    state->kind = State::Kind::single_byte;
    state->table = *table;
  } else {
    return create_icu(encoding);
  }
  return Decoder(std::move(state));
}

support::Result<Decoder> Decoder::create_icu(std::string_view encoding) {
  auto state = std::make_unique<State>();
  state->name = std::string(encoding);
  state->shift_jis = encoding == "Shift_JIS";
  const CallbackMode* mode = state->shift_jis                        ? &kAsciiBackIbm
                             : listed(kAsciiSafeMultiByte, encoding) ? &kAsciiBack
                                                                     : &kWholeSequence;
  auto source = open_converter(encoding, mode);
  if (!source) return support::error(std::move(source).error());
  UErrorCode err = U_ZERO_ERROR;
  Converter utf8(ucnv_open("UTF-8", &err));
  if (U_FAILURE(err) || !utf8) return support::error("unsupported encoding UTF-8");
  state->source = std::move(source).value();
  state->utf8 = std::move(utf8);
  state->pivot_source = state->pivot_target = state->pivot.data();
  return Decoder(std::move(state));
}

support::Status Decoder::State::feed_icu(std::string_view bytes, bool last, std::string& out) {
  const char* src = bytes.data();
  const char* const src_end = bytes.data() + bytes.size();
  const std::size_t begin = out.size();
  do {
    const char* const piece_end = src + std::min<std::size_t>(src_end - src, kIcuPiece);
    const bool flush = last && piece_end == src_end;
    for (;;) {
      const std::size_t written = out.size();
      // Room in rounds of at most a few MiB, for what the input left and the pivot's pending
      // units can give: ICU stops at a full target and goes on in the next round, and the
      // zero-fill of resize() reaches little beyond what is written, also for a short text.
      constexpr std::size_t kRound = std::size_t{4} << 20;
      const auto left = static_cast<std::size_t>(piece_end - src);
      const auto pending = static_cast<std::size_t>(pivot_target - pivot_source);
      out.resize(written + std::min(kRound, kMaxGrowth * left) + 3 * pending + 16);
      char* target = out.data() + written;
      UErrorCode err = U_ZERO_ERROR;
      ucnv_convertEx(utf8.get(), source.get(), &target, out.data() + out.size(), &src, piece_end,
                     pivot.data(), &pivot_source, &pivot_target, pivot.data() + pivot.size(), reset,
                     flush, &err);
      reset = false;
      out.resize(static_cast<std::size_t>(target - out.data()));
      if (err == U_BUFFER_OVERFLOW_ERROR) continue;
      if (U_FAILURE(err)) return support::error("cannot decode text as " + name);
      break;
    }
  } while (src != src_end);
  if (shift_jis) {
    for (std::size_t i = begin; i < out.size(); ++i) out[i] = standard_control(out[i]);
  }
  return {};
}

support::Status Decoder::feed(std::string_view bytes, bool last, std::string& out) {
  State& s = *state_;
  switch (s.kind) {
    case State::Kind::replacement:
      if (!bytes.empty() && !s.replaced) {
        out += "\xEF\xBF\xBD";
        s.replaced = true;
      }
      return {};
    case State::Kind::single_byte:
      for (char b : bytes) support::append_utf8(out, (*s.table)[static_cast<unsigned char>(b)]);
      return {};
    case State::Kind::units:
      s.units.feed(bytes, last, out);
      return {};
    case State::Kind::icu:
      return s.feed_icu(bytes, last, out);
  }
  return {};
}

std::uint64_t decoded_size_bound(std::uint64_t size, std::string_view encoding) {
  if (encoding == "replacement") return size == 0 ? 0 : 3;
  // Each unit gives at most as many bytes as it has, or 3 for a surrogate of UTF-16; a partial
  // unit at the end gives one U+FFFD.
  if (encoding == "UTF-16LE" || encoding == "UTF-16BE") return size / 2 * 3 + (size % 2) * 3;
  if (encoding == "UTF-32LE" || encoding == "UTF-32BE") return size / 4 * 4 + (size % 4 ? 3 : 0);
  return size * kMaxGrowth;
}

support::Result<std::string> decode_pieces(std::uint64_t size, std::string_view encoding,
                                           const PieceReader& read, std::uint64_t limit) {
  auto decoder = Decoder::create(encoding);
  if (!decoder) return support::error(std::move(decoder).error());
  constexpr std::size_t kPiece = std::size_t{16} << 20;
  // Runs the whole input through `d` into `out`; `keep` false keeps only the last piece's output,
  // to measure the text. Answers the decoded size.
  auto run = [&](Decoder& d, std::string& out, bool keep) -> support::Result<std::uint64_t> {
    std::uint64_t total = 0;
    for (std::uint64_t at = 0; at < size;) {
      auto piece = read(at, static_cast<std::size_t>(std::min<std::uint64_t>(size - at, kPiece)));
      if (!piece) return support::error(std::move(piece).error());
      const bool last = piece->empty() || at + piece->size() >= size;  // empty: the file shrank
      if (!keep) out.clear();
      const std::size_t before = out.size();
      if (auto fed = d.feed(*piece, last, out); !fed) return support::error(std::move(fed).error());
      total += out.size() - before;
      if (total > limit) return support::error(std::string(kTooLarge));
      if (last) break;
      at += piece->size();
    }
    return total;
  };
  // The text is written into one buffer reserved for it up front: its exact size where the text
  // could outgrow the limit (a first pass measures it, so nothing is kept of a text that is
  // refused), else the most it can grow to. Only the pages written are ever touched.
  std::uint64_t room = decoded_size_bound(size, encoding);
  if (room > limit) {
    auto counter = Decoder::create(encoding);
    if (!counter) return support::error(std::move(counter).error());
    std::string scratch;
    auto counted = run(*counter, scratch, /*keep=*/false);
    if (!counted) return support::error(std::move(counted).error());
    room = *counted;
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(room));
  // Fewer page faults while a large text is written (a hint only).
  support::hint_huge_pages(out.data(), out.capacity());
  auto decoded = run(*decoder, out, /*keep=*/true);
  if (!decoded) return support::error(std::move(decoded).error());
  return out;
}

std::optional<ByteOrderMark> sniff_bom(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return ByteOrderMark{"UTF-8", 3};
  if (bytes.starts_with("\xFF\xFE")) return ByteOrderMark{"UTF-16LE", 2};
  if (bytes.starts_with("\xFE\xFF")) return ByteOrderMark{"UTF-16BE", 2};
  return std::nullopt;
}

bool is_utf8_sample(std::string_view sample) {
  const auto* p = reinterpret_cast<const unsigned char*>(sample.data());
  const std::size_t n = sample.size();
  std::size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time: the common case.
    while (i + 8 <= n) {
      std::uint64_t word;
      __builtin_memcpy(&word, p + i, 8);
      // No high bit set and no zero byte.
      const bool ascii = (word & 0x8080808080808080ull) == 0;
      const bool zero = ((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) != 0;
      if (!ascii || zero) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char c = p[i];
    if (c == 0) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    const support::Utf8Lead lead = support::utf8_lead(c);
    if (lead.length == 0) return false;
    const std::size_t need = lead.length - 1;
    for (std::size_t k = 1; k <= need; ++k) {
      if (i + k >= n) return true;  // cut off by the sample's end
      const unsigned char t = p[i + k];
      if (k == 1 ? (t < lead.lo || t > lead.hi) : (t & 0xC0) != 0x80) return false;
    }
    i += need + 1;
  }
  return true;
}

std::string whatwg_name(std::string_view icu_name) {
  for (const auto& [icu, whatwg] : kDetectorNames) {
    if (icu == icu_name) return std::string(whatwg);
  }
  return "windows-1252";
}

namespace {

// uchardet's charset names (compared without case) and the Encoding Standard's names for them.
// Names missing here (EBCDIC and DOS code pages, VISCII, EUC-TW, UTF-16/32 without a mark) have
// no counterpart: the sample is then left to ICU's detector.
constexpr std::pair<std::string_view, std::string_view> kUchardetNames[] = {
    {"UTF-8", "UTF-8"},
    {"ISO-8859-1", "windows-1252"},
    {"ISO-8859-2", "ISO-8859-2"},
    {"ISO-8859-3", "ISO-8859-3"},
    {"ISO-8859-4", "ISO-8859-4"},
    {"ISO-8859-5", "ISO-8859-5"},
    {"ISO-8859-6", "ISO-8859-6"},
    {"ISO-8859-7", "ISO-8859-7"},
    {"ISO-8859-8", "ISO-8859-8"},
    {"ISO-8859-9", "windows-1254"},
    {"ISO-8859-10", "ISO-8859-10"},
    {"ISO-8859-11", "windows-874"},
    {"ISO-8859-13", "ISO-8859-13"},
    {"ISO-8859-15", "ISO-8859-15"},
    {"ISO-8859-16", "ISO-8859-16"},
    {"TIS-620", "windows-874"},
    {"WINDOWS-1250", "windows-1250"},
    {"WINDOWS-1251", "windows-1251"},
    {"WINDOWS-1252", "windows-1252"},
    {"WINDOWS-1253", "windows-1253"},
    {"WINDOWS-1254", "windows-1254"},
    {"WINDOWS-1255", "windows-1255"},
    {"WINDOWS-1256", "windows-1256"},
    {"WINDOWS-1257", "windows-1257"},
    {"WINDOWS-1258", "windows-1258"},
    {"KOI8-R", "KOI8-R"},
    {"KOI8-U", "KOI8-U"},
    {"IBM866", "IBM866"},
    {"MAC-CYRILLIC", "x-mac-cyrillic"},
    {"SHIFT_JIS", "Shift_JIS"},
    {"EUC-JP", "EUC-JP"},
    {"ISO-2022-JP", "ISO-2022-JP"},
    {"EUC-KR", "EUC-KR"},
    {"UHC", "EUC-KR"},  // the Encoding Standard's EUC-KR is this superset
    {"GB18030", "gb18030"},
    {"BIG5", "Big5"},
};

// Encodings of one region or of few users: a short sample named so is more often text in the
// common encoding of its script that the detector had too little of to tell.
constexpr std::string_view kRegional[] = {
    "ISO-8859-3",  "ISO-8859-4",   "ISO-8859-10",  "ISO-8859-13", "ISO-8859-16",
    "windows-874", "windows-1257", "windows-1258", "IBM866",      "x-mac-cyrillic",
    "KOI8-U",      "ISO-8859-5",   "ISO-8859-6",   "ISO-8859-8",
};

// Pairs of encodings that share most of their letters, so that a detector that knows the
// alphabet may still have named the wrong one of the two.
constexpr std::pair<std::string_view, std::string_view> kSiblings[] = {
    {"windows-1252", "ISO-8859-15"}, {"windows-1250", "ISO-8859-2"}, {"windows-1253", "ISO-8859-7"},
    {"windows-1255", "ISO-8859-8"},  {"windows-1251", "KOI8-R"},
};

bool equal_without_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// uchardet's guess in the Encoding Standard's name, or empty when it has none or one without
// a counterpart.
std::string uchardet_guess(std::string_view sample) {
  std::unique_ptr<std::remove_pointer_t<uchardet_t>, decltype(&uchardet_delete)> detector(
      uchardet_new(), &uchardet_delete);
  if (!detector || uchardet_handle_data(detector.get(), sample.data(), sample.size()) != 0) {
    return {};
  }
  uchardet_data_end(detector.get());
  const char* name = uchardet_get_charset(detector.get());
  if (name == nullptr) return {};
  for (const auto& [theirs, ours] : kUchardetNames) {
    if (equal_without_case(theirs, name)) return std::string(ours);
  }
  return {};
}

// The script of a letter, the scripts that are written together within one word taken as one.
UScriptCode script_of(UChar32 c) {
  UErrorCode err = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(c, &err);
  switch (script) {
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_HANGUL:
    case USCRIPT_BOPOMOFO:
      return USCRIPT_HAN;
    default:
      return U_FAILURE(err) ? USCRIPT_COMMON : script;
  }
}

// A symbol, a number sign other than a digit ("³", "½") or an inverted mark that only opens a
// sentence: never part of a word, unlike an apostrophe or Catalan's middle dot.
bool is_sign(UChar32 c) {
  return (U_GET_GC_MASK(c) & (U_GC_S_MASK | U_GC_NO_MASK | U_GC_NL_MASK)) != 0 || c == 0xA1 ||
         c == 0xBF;
}

// How implausible `sample` is as text in `encoding`: counts what written text seldom holds and
// a wrong reading of 8-bit text gives, each once: a unit that is no character (U+FFFD, a
// private-use or unassigned code point) or a control other than tab, line feed and carriage
// return (JSON text holds no raw control, and no text holds C1 controls); a sign (is_sign) between
// two letters ("T¨ekki" for "Tšekki"); within a word, a letter of a second script, an upper-case
// letter after a lower-case one where either is beyond ASCII ("дЮМХЪ"), and a third Latin letter
// beyond ASCII in a row ("Äàíèÿ").
std::size_t implausibility(std::string_view sample, std::string_view encoding) {
  auto text = decode(sample, encoding);
  if (!text) return std::numeric_limits<std::size_t>::max();
  const auto* p = reinterpret_cast<const std::uint8_t*>(text->data());
  const auto n = static_cast<std::int32_t>(text->size());
  std::size_t count = 0;
  bool letter_before_sign = false;           // the letter before a sign beyond ASCII
  bool sign = false;                         // the last character was such a sign
  UScriptCode word_script = USCRIPT_COMMON;  // of the word's letters so far
  UChar32 last = ' ';                        // the word's last letter
  std::size_t latin_run = 0;                 // Latin letters beyond ASCII in a row
  for (std::int32_t i = 0; i < n;) {
    UChar32 c = 0;
    U8_NEXT(p, i, n, c);
    if (c < 0 || c == 0xFFFD || (c < 0x20 && c != '\t' && c != '\n' && c != '\r') ||
        (c >= 0x7F && c < 0xA0) || (U_GET_GC_MASK(c) & (U_GC_CO_MASK | U_GC_CN_MASK)) != 0) {
      ++count;
    }
    const bool letter = c >= 0 && (u_isalpha(c) || (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0);
    if (!letter) {
      const bool odd = c >= 0x80 && is_sign(c);
      letter_before_sign = odd && !sign && last != ' ';
      sign = odd;
      word_script = USCRIPT_COMMON;
      last = ' ';
      latin_run = 0;
      continue;
    }
    if (sign && letter_before_sign) ++count;
    sign = false;
    const UScriptCode script = script_of(c);
    if (script != USCRIPT_COMMON && script != USCRIPT_INHERITED) {
      if (word_script != USCRIPT_COMMON && script != word_script) ++count;
      word_script = script;
    }
    if (last != ' ' && u_isupper(c) && u_islower(last) && (c >= 0x80 || last >= 0x80)) ++count;
    latin_run = script == USCRIPT_LATIN && c >= 0x80 ? latin_run + 1 : 0;
    if (latin_run == 3) ++count;
    last = c;
  }
  return count;
}

bool is_wide(std::string_view encoding) {
  return encoding.starts_with("UTF-16") || encoding.starts_with("UTF-32");
}

// The first of ICU's guesses other than UTF-16 and UTF-32 that reads `sample` as plausible text,
// else its first such guess; windows-1252 when it has none.
std::string icu_guess(std::string_view sample) {
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&err),
                                                                      &ucsdet_close);
  if (U_FAILURE(err)) return "windows-1252";
  ucsdet_setText(detector.get(), sample.data(), static_cast<int32_t>(sample.size()), &err);
  int32_t found = 0;
  const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &found, &err);
  if (U_FAILURE(err)) return "windows-1252";
  std::string first;
  for (int32_t i = 0; i < found; ++i) {
    const char* name = ucsdet_getName(matches[i], &err);
    if (U_FAILURE(err) || name == nullptr) continue;
    std::string guess = whatwg_name(name);
    if (is_wide(guess)) continue;
    if (implausibility(sample, guess) == 0) return guess;
    if (first.empty()) first = std::move(guess);
  }
  return first.empty() ? "windows-1252" : first;
}

// UTF-16 or UTF-32 told by the first character: JSON text begins with an ASCII character
// (white space, a bracket, a quote, a digit or a letter of a literal), which these encodings
// write with one or three zero bytes beside it. Text whose first character has none is neither,
// whatever NULs follow.
std::optional<std::string_view> wide_by_first_character(std::string_view sample) {
  const auto zero = [&](std::size_t i) { return i < sample.size() && sample[i] == '\0'; };
  const auto ascii = [&](std::size_t i) {
    return i < sample.size() && sample[i] != '\0' && (sample[i] & 0x80) == 0;
  };
  if (sample.size() >= 4 && zero(0) && zero(1) && zero(2) && ascii(3)) return "UTF-32BE";
  if (sample.size() >= 4 && ascii(0) && zero(1) && zero(2) && zero(3)) return "UTF-32LE";
  if (zero(0) && ascii(1)) return "UTF-16BE";
  if (ascii(0) && zero(1)) return "UTF-16LE";
  return std::nullopt;
}

std::size_t non_ascii_bytes(std::string_view sample) {
  return static_cast<std::size_t>(
      std::count_if(sample.begin(), sample.end(), [](char c) { return (c & 0x80) != 0; }));
}

// A sample with fewer bytes beyond ASCII than this is short: windows-1252 is taken where it
// reads it as well as the detector's guess. A regional guess needs more to stand.
constexpr std::size_t kShortEvidence = 8;
constexpr std::size_t kRegionalEvidence = 16;

}  // namespace

std::string detect(std::string_view sample) {
  if (sample.size() > kSampleBytes) sample = sample.substr(0, kSampleBytes);
  if (is_utf8_sample(sample)) return "UTF-8";
  if (auto wide = wide_by_first_character(sample)) return std::string(*wide);
  // 8-bit or multi-byte text: uchardet's guess where it has one (it tells the languages of one
  // script apart far better than ICU's detector), else ICU's.
  std::string guess = uchardet_guess(sample);
  if (guess.empty()) guess = icu_guess(sample);
  if (guess == "UTF-8") return guess;
  // Either may name the wrong one of two encodings of one alphabet: the one that reads as the
  // more plausible text is taken, the guess where both read alike.
  std::size_t best = implausibility(sample, guess);
  for (const auto& [a, b] : kSiblings) {
    const std::string_view other = guess == a ? b : guess == b ? a : std::string_view();
    if (other.empty()) continue;
    if (const std::size_t score = implausibility(sample, other); score < best) {
      best = score;
      guess = std::string(other);
      break;
    }
  }
  // Short samples hold little for a detector to go on: where windows-1252, the most common
  // encoding of 8-bit text, reads them as well, it is taken.
  const std::size_t needed = listed(kRegional, guess) ? kRegionalEvidence : kShortEvidence;
  if (guess != "windows-1252" && non_ascii_bytes(sample) < needed &&
      implausibility(sample, "windows-1252") <= best) {
    guess = "windows-1252";
  }
  return guess;
}

support::Result<std::string> decode(std::string_view bytes, std::string_view encoding) {
  return decode_pieces(
      bytes.size(), encoding,
      [bytes](std::uint64_t at, std::size_t length) -> support::Result<std::string_view> {
        return bytes.substr(static_cast<std::size_t>(at), length);
      });
}

std::string_view utf8_prefix(std::string_view bytes, std::size_t max) {
  if (bytes.size() <= max) return bytes;
  std::size_t cut = max;
  // Step back over at most three continuation bytes to the lead byte that starts the cut-off
  // character, and cut before it.
  for (std::size_t back = 0; back < 4 && cut > 0; ++back) {
    const auto byte = static_cast<unsigned char>(bytes[cut]);
    if ((byte & 0xC0) != 0x80) break;
    --cut;
  }
  if ((static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) cut = max;  // not UTF-8 here
  return bytes.substr(0, cut);
}

}  // namespace larkspan::encoding
