// Block indexer kernels. Each kernel only classifies the 64 bytes of a block into bit masks
// (quotes, backslashes, whitespace, structural characters, control bytes, line feeds) and forms
// a carry-less prefix sum; the logic that turns masks into entries is shared, plain 64-bit
// arithmetic, so the kernels cannot disagree on anything but the classification. Each then
// writes the entries' offsets its own way (bit by bit, eight bits per table lookup, or all 64
// by one compress), which the comparison tests check against each other.
#include "scan_index.h"

#include <bit>
#include <cstring>

#include "scan_tables.h"

#if defined(__x86_64__)
// GCC 12 warns inside its own AVX-512 intrinsics (their undefined-vector placeholders).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#define DRAVIK_X86 1
#endif

namespace dravik::detail {
namespace {

#define DRAVIK_INLINE [[gnu::always_inline]] inline
#define DRAVIK_INLINE_LAMBDA __attribute__((always_inline))

struct Masks {
  std::uint64_t quote = 0;
  std::uint64_t backslash = 0;
  std::uint64_t space = 0;    // ' ', '\t', '\r', '\n'
  std::uint64_t op = 0;       // '{', '}', '[', ']', ',', ':' (vector kernels: 0x0C, 0x1A too)
  std::uint64_t control = 0;  // below 0x20
  std::uint64_t line_feed = 0;
};

// Bytes that follow an odd run of backslashes. A run that reaches the block's end carries into
// the next block. Adding each run's odd-position start to the run ripples a carry through it
// and leaves the parity of its length at the byte after it.
DRAVIK_INLINE std::uint64_t escaped_bytes(std::uint64_t backslash, BlockCarry& carry) {
  if (backslash == 0 && carry.escaped == 0) return 0;
  constexpr std::uint64_t kEven = 0x5555555555555555ull;
  backslash &= ~carry.escaped;  // an escaped backslash escapes nothing
  const std::uint64_t follows_escape = (backslash << 1) | carry.escaped;
  const std::uint64_t odd_starts = backslash & ~kEven & ~follows_escape;
  std::uint64_t even_runs;
  carry.escaped = __builtin_add_overflow(odd_starts, backslash, &even_runs) ? 1 : 0;
  return (kEven ^ (even_runs << 1)) & follows_escape;
}

DRAVIK_INLINE std::uint64_t prefix_xor_portable(std::uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// The shared part of every kernel: masks and the string state in, entries out.
template <typename PrefixXor>
DRAVIK_INLINE BlockBits finish_block(const Masks& m, BlockCarry& carry, PrefixXor prefix_xor) {
  const std::uint64_t escaped = escaped_bytes(m.backslash, carry);
  const std::uint64_t quote = m.quote & ~escaped;
  const std::uint64_t in_string = prefix_xor(quote) ^ carry.in_string;
  carry.in_string = static_cast<std::uint64_t>(static_cast<std::int64_t>(in_string) >> 63);
  const std::uint64_t body = in_string & ~quote;  // between the quotes
  carry.fault |= m.control & body & ~escaped;

  // The entries: quotes and structural characters outside string bodies, and the first byte of
  // every other run of non-whitespace (a byte that does not follow another byte of such a run).
  const std::uint64_t plain = ~(m.op | m.space | quote);
  const std::uint64_t follows_plain = (plain << 1) | carry.scalar;
  carry.scalar = plain >> 63;
  const std::uint64_t entries = m.op | quote | (plain & ~follows_plain);
  return {entries & ~body, m.line_feed & ~body};
}

// ---- Portable kernel: a class table, one byte at a time into the masks. ----------------
enum : std::uint8_t {
  kQuote = 1,
  kBackslash = 2,
  kSpace = 4,
  kOp = 8,
  kControl = 16,
  kLineFeed = 32,
};

constexpr auto kClass = [] {
  struct Table {
    std::uint8_t c[256] = {};
  } t;
  for (int i = 0; i < 0x20; ++i) t.c[i] = kControl;
  t.c[static_cast<int>('"')] = kQuote;
  t.c[static_cast<int>('\\')] = kBackslash;
  t.c[static_cast<int>(' ')] = kSpace;
  t.c[static_cast<int>('\t')] |= kSpace;
  t.c[static_cast<int>('\r')] |= kSpace;
  t.c[static_cast<int>('\n')] |= kSpace | kLineFeed;
  for (char c : {'{', '}', '[', ']', ',', ':'}) t.c[static_cast<unsigned char>(c)] = kOp;
  return t;
}();

DRAVIK_INLINE BlockBits block_portable(const std::uint8_t* p, BlockCarry& carry) {
  Masks m;
  {
    for (unsigned i = 0; i < kBlock; ++i) {
      const std::uint64_t c = kClass.c[p[i]];
      m.quote |= (c & 1) << i;
      m.backslash |= ((c >> 1) & 1) << i;
      m.space |= ((c >> 2) & 1) << i;
      m.op |= ((c >> 3) & 1) << i;
      m.control |= ((c >> 4) & 1) << i;
      m.line_feed |= ((c >> 5) & 1) << i;
    }
  }
  return finish_block(m, carry, prefix_xor_portable);
}

// ---- Flattening: a block's entry bits into offsets. ----------------------------------------
DRAVIK_INLINE std::uint32_t* flatten_bits(std::uint32_t* out, std::uint64_t bits,
                                          std::uint32_t base) {
  for (; bits != 0; bits &= bits - 1) {
    *out++ = base + static_cast<std::uint32_t>(std::countr_zero(bits));
  }
  return out;
}

// The offsets of the set bits of every byte value, in order, as a 64-bit load reads them, so
// that a vector kernel flattens eight bits at a time without a dependency from bit to bit.
constexpr auto kBitOffsets = [] {
  struct Table {
    std::uint64_t offsets[256] = {};
  } t;
  for (unsigned v = 0; v < 256; ++v) {
    unsigned k = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
      if ((v >> bit) & 1) t.offsets[v] |= std::uint64_t{bit} << (8 * k++);
    }
  }
  return t;
}();

DRAVIK_INLINE void add_lines(std::vector<std::uint32_t>& lines, std::uint32_t base,
                             std::uint64_t bits) {
  scan_detail::make_room(lines, static_cast<std::size_t>(std::popcount(bits)));
  for (; bits != 0; bits &= bits - 1) {
    lines.push_back(base + static_cast<std::uint32_t>(std::countr_zero(bits)) + 1);
  }
}

// The input is asked for well ahead: the builder works between two runs of blocks, which leaves
// the hardware prefetcher behind.
inline constexpr std::size_t kPrefetchAhead = 2048;

// The loop every kernel runs: index a block, enter its line starts, flatten its entries.
#define DRAVIK_INDEX_BLOCKS(block, flatten)                               \
  for (std::size_t i = 0; i < blocks; ++i, p += kBlock, base += kBlock) { \
    __builtin_prefetch(p + kPrefetchAhead);                               \
    const BlockBits b = block(p, carry);                                  \
    if (b.line_feeds != 0) add_lines(lines, base, b.line_feeds);          \
    out = flatten(out, b.structural, base);                               \
  }                                                                       \
  return out

#if defined(DRAVIK_X86)
// ---- Vector kernels. ---------------------------------------------------------------------
// Whitespace: a table by low nibble holds the one space byte with that nibble; a byte is space
// when the table gives it back (bytes from 0x80 up look up 0). Structural characters likewise,
// compared with the byte's 0x20 bit set so that '[' ']' share the entries of '{' '}'; this also
// takes 0x0C and 0x1A, control bytes that the builder rejects wherever they stand outside a
// string and that inside a string are a fault already.
#define DRAVIK_SPACE_TABLE ' ', -1, -1, -1, -1, -1, -1, -1, -1, '\t', '\n', -1, -1, '\r', -1, -1
#define DRAVIK_OP_TABLE -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, ':', '{', ',', '}', -1, -1

[[gnu::target("sse4.2,popcnt,pclmul")]] DRAVIK_INLINE std::uint64_t prefix_xor_clmul(
    std::uint64_t x) {
  const __m128i ones = _mm_set1_epi8(-1);
  const __m128i r = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(x)), ones, 0);
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(r));
}

[[gnu::target("sse4.2,popcnt,pclmul")]] DRAVIK_INLINE std::uint64_t bits(__m128i hit, unsigned at) {
  return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(hit))) << at;
}

[[gnu::target("sse4.2,popcnt,pclmul")]] DRAVIK_INLINE BlockBits block_sse42(const std::uint8_t* p,
                                                                            BlockCarry& carry) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i control_max = _mm_set1_epi8(0x1F);
  const __m128i bit20 = _mm_set1_epi8(0x20);
  const __m128i space_table = _mm_setr_epi8(DRAVIK_SPACE_TABLE);
  const __m128i op_table = _mm_setr_epi8(DRAVIK_OP_TABLE);
  Masks m;
  {
    for (unsigned i = 0; i < 4; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      const unsigned at = 16 * i;
      m.quote |= bits(_mm_cmpeq_epi8(v, quote), at);
      m.backslash |= bits(_mm_cmpeq_epi8(v, backslash), at);
      m.space |= bits(_mm_cmpeq_epi8(_mm_shuffle_epi8(space_table, v), v), at);
      m.op |= bits(_mm_cmpeq_epi8(_mm_shuffle_epi8(op_table, v), _mm_or_si128(v, bit20)), at);
      m.control |= bits(_mm_cmpeq_epi8(_mm_max_epu8(v, control_max), control_max), at);
      m.line_feed |= bits(_mm_cmpeq_epi8(v, line_feed), at);
    }
  }
  return finish_block(m, carry, prefix_xor_clmul);
}

[[gnu::target("sse4.2,popcnt,pclmul")]] DRAVIK_INLINE std::uint32_t* flatten_sse42(
    std::uint32_t* out, std::uint64_t bits, std::uint32_t base) {
  if (bits == 0) return out;
  __m128i at = _mm_set1_epi32(static_cast<int>(base));
  const __m128i eight = _mm_set1_epi32(8);
  for (unsigned k = 0; k < 8; ++k) {
    const auto byte = static_cast<std::uint8_t>(bits >> (8 * k));
    const __m128i offsets = _mm_cvtsi64_si128(static_cast<long long>(kBitOffsets.offsets[byte]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_add_epi32(_mm_cvtepu8_epi32(offsets), at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4),
                     _mm_add_epi32(_mm_cvtepu8_epi32(_mm_srli_epi64(offsets, 32)), at));
    out += std::popcount(byte);
    at = _mm_add_epi32(at, eight);
  }
  return out;
}

[[gnu::target("avx2,bmi,bmi2,popcnt,pclmul")]] DRAVIK_INLINE std::uint64_t prefix_xor_clmul2(
    std::uint64_t x) {
  const __m128i ones = _mm_set1_epi8(-1);
  const __m128i r = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(x)), ones, 0);
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(r));
}

[[gnu::target("avx2,bmi,bmi2,popcnt,pclmul")]] DRAVIK_INLINE std::uint64_t bits(__m256i lo,
                                                                                __m256i hi) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(lo))) |
         (static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hi))) << 32);
}

[[gnu::target("avx2,bmi,bmi2,popcnt,pclmul")]] DRAVIK_INLINE BlockBits
block_avx2(const std::uint8_t* p, BlockCarry& carry) {
  const __m256i quote = _mm256_set1_epi8('"');
  const __m256i backslash = _mm256_set1_epi8('\\');
  const __m256i line_feed = _mm256_set1_epi8('\n');
  const __m256i control_max = _mm256_set1_epi8(0x1F);
  const __m256i bit20 = _mm256_set1_epi8(0x20);
  const __m256i space_table = _mm256_setr_epi8(DRAVIK_SPACE_TABLE, DRAVIK_SPACE_TABLE);
  const __m256i op_table = _mm256_setr_epi8(DRAVIK_OP_TABLE, DRAVIK_OP_TABLE);
  {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    Masks m;
    m.quote = bits(_mm256_cmpeq_epi8(lo, quote), _mm256_cmpeq_epi8(hi, quote));
    m.backslash = bits(_mm256_cmpeq_epi8(lo, backslash), _mm256_cmpeq_epi8(hi, backslash));
    m.space = bits(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(space_table, lo), lo),
                   _mm256_cmpeq_epi8(_mm256_shuffle_epi8(space_table, hi), hi));
    m.op = bits(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(op_table, lo), _mm256_or_si256(lo, bit20)),
                _mm256_cmpeq_epi8(_mm256_shuffle_epi8(op_table, hi), _mm256_or_si256(hi, bit20)));
    m.control = bits(_mm256_cmpeq_epi8(_mm256_max_epu8(lo, control_max), control_max),
                     _mm256_cmpeq_epi8(_mm256_max_epu8(hi, control_max), control_max));
    m.line_feed = bits(_mm256_cmpeq_epi8(lo, line_feed), _mm256_cmpeq_epi8(hi, line_feed));
    return finish_block(m, carry, prefix_xor_clmul2);
  }
}

[[gnu::target("avx2,bmi,bmi2,popcnt,pclmul")]] DRAVIK_INLINE std::uint32_t* flatten_avx2(
    std::uint32_t* out, std::uint64_t bits, std::uint32_t base) {
  if (bits == 0) return out;
  __m256i at = _mm256_set1_epi32(static_cast<int>(base));
  const __m256i eight = _mm256_set1_epi32(8);
  for (unsigned k = 0; k < 8; ++k) {
    const auto byte = static_cast<std::uint8_t>(bits >> (8 * k));
    const __m128i offsets = _mm_cvtsi64_si128(static_cast<long long>(kBitOffsets.offsets[byte]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_add_epi32(_mm256_cvtepu8_epi32(offsets), at));
    out += std::popcount(byte);
    at = _mm256_add_epi32(at, eight);
  }
  return out;
}

// AVX-512: one register holds the block, the masks come straight from the compares, and the
// entries are flattened by compressing the byte offsets 0..63 under the entry mask.
#define DRAVIK_AVX512 "avx512f,avx512bw,avx512vbmi2,bmi,bmi2,popcnt,pclmul"

[[gnu::target(DRAVIK_AVX512)]] DRAVIK_INLINE BlockBits block_avx512(const std::uint8_t* p,
                                                                    BlockCarry& carry) {
  const __m512i v = _mm512_loadu_si512(p);
  const __m512i space_table = _mm512_broadcast_i32x4(_mm_setr_epi8(DRAVIK_SPACE_TABLE));
  const __m512i op_table = _mm512_broadcast_i32x4(_mm_setr_epi8(DRAVIK_OP_TABLE));
  Masks m;
  m.quote = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('"'));
  m.backslash = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\\'));
  m.space = _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(space_table, v), v);
  m.op = _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(op_table, v),
                                _mm512_or_si512(v, _mm512_set1_epi8(0x20)));
  m.control = _mm512_cmple_epu8_mask(v, _mm512_set1_epi8(0x1F));
  m.line_feed = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n'));
  return finish_block(m, carry, prefix_xor_clmul2);
}

[[gnu::target(DRAVIK_AVX512)]] DRAVIK_INLINE std::uint32_t* flatten_avx512(std::uint32_t* out,
                                                                           std::uint64_t bits,
                                                                           std::uint32_t base) {
  const __m512i ids = _mm512_set_epi8(
      63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
      40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
      17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i packed = _mm512_maskz_compress_epi8(bits, ids);
  const __m512i at = _mm512_set1_epi32(static_cast<int>(base));
  const int count = std::popcount(bits);
  _mm512_storeu_si512(out,
                      _mm512_add_epi32(_mm512_cvtepu8_epi32(_mm512_castsi512_si128(packed)), at));
  // The first 32 unconditionally: a branch on a count that varies around 16 from block to block
  // would be mispredicted often; more than 32 entries in a block are rare.
  _mm512_storeu_si512(
      out + 16, _mm512_add_epi32(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(packed, 1)), at));
  if (count > 32) [[unlikely]] {
    _mm512_storeu_si512(
        out + 32, _mm512_add_epi32(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(packed, 2)), at));
    _mm512_storeu_si512(
        out + 48, _mm512_add_epi32(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(packed, 3)), at));
  }
  return out + count;
}
#endif

#define DRAVIK_INDEX_ARGS                                                           \
  const std::uint8_t *p, std::uint32_t base, std::size_t blocks, BlockCarry &carry, \
      std::uint32_t *out, std::vector<std::uint32_t>&lines

std::uint32_t* index_portable(DRAVIK_INDEX_ARGS) {
  DRAVIK_INDEX_BLOCKS(block_portable, flatten_bits);
}

#if defined(DRAVIK_X86)
[[gnu::target("sse4.2,popcnt,pclmul")]] std::uint32_t* index_sse42(DRAVIK_INDEX_ARGS) {
  DRAVIK_INDEX_BLOCKS(block_sse42, flatten_sse42);
}

[[gnu::target("avx2,bmi,bmi2,popcnt,pclmul")]] std::uint32_t* index_avx2(DRAVIK_INDEX_ARGS) {
  DRAVIK_INDEX_BLOCKS(block_avx2, flatten_avx2);
}

[[gnu::target(DRAVIK_AVX512)]] std::uint32_t* index_avx512(DRAVIK_INDEX_ARGS) {
  DRAVIK_INDEX_BLOCKS(block_avx512, flatten_avx512);
}
#endif

}  // namespace

IndexBlocks index_blocks_for(ScanKernel kernel) {
  switch (kernel) {
#if defined(DRAVIK_X86)
    case ScanKernel::sse42:
      return index_sse42;
    case ScanKernel::avx2:
      return index_avx2;
    case ScanKernel::avx512:
      return index_avx512;
#endif
    default:
      return index_portable;
  }
}

bool scan_kernel_available(ScanKernel kernel) {
  switch (kernel) {
    case ScanKernel::portable:
      return true;
#if defined(DRAVIK_X86)
    case ScanKernel::sse42:
      return __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("popcnt") &&
             __builtin_cpu_supports("pclmul");
    case ScanKernel::avx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
             __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("pclmul");
    case ScanKernel::avx512:
      return scan_kernel_available(ScanKernel::avx2) && __builtin_cpu_supports("avx512f") &&
             __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2");
#endif
    default:
      return false;
  }
}

ScanKernel best_scan_kernel() {
  static const ScanKernel best = [] {
    for (ScanKernel k : {ScanKernel::avx512, ScanKernel::avx2, ScanKernel::sse42}) {
      if (scan_kernel_available(k)) return k;
    }
    return ScanKernel::portable;
  }();
  return best;
}

}  // namespace dravik::detail
