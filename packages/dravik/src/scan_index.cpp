// Block indexer kernels. Each kernel only classifies the 64 bytes of a block into bit masks
// (quotes, backslashes, whitespace, structural characters, control bytes, line feeds) and forms
// a carry-less prefix sum; the logic that turns masks into entries is shared, plain 64-bit
// arithmetic, so the kernels cannot disagree on anything but the classification.
#include "scan_index.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__)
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

#if defined(DRAVIK_X86)
// ---- Vector kernels. ---------------------------------------------------------------------
// Whitespace: a table by low nibble holds the one space byte with that nibble; a byte is space
// when the table gives it back (bytes from 0x80 up look up 0). Structural characters likewise,
// compared with the byte's 0x20 bit set so that '[' ']' share the entries of '{' '}'; this also
// takes 0x0C and 0x1A, control bytes that the builder rejects wherever they stand outside a
// string and that inside a string are a fault already.
#define DRAVIK_SPACE_TABLE ' ', -1, -1, -1, -1, -1, -1, -1, -1, '\t', '\n', -1, -1, '\r', -1, -1
#define DRAVIK_OP_TABLE -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, ':', '{', ',', '}', -1, -1

[[gnu::target("sse4.2,pclmul")]] DRAVIK_INLINE std::uint64_t prefix_xor_clmul(std::uint64_t x) {
  const __m128i ones = _mm_set1_epi8(-1);
  const __m128i r = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(x)), ones, 0);
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(r));
}

[[gnu::target("sse4.2,pclmul")]] DRAVIK_INLINE std::uint64_t bits(__m128i hit, unsigned at) {
  return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(hit))) << at;
}

[[gnu::target("sse4.2,pclmul")]] DRAVIK_INLINE BlockBits block_sse42(const std::uint8_t* p,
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
#endif

BlockBits index_portable(const std::uint8_t* p, BlockCarry& carry) {
  return block_portable(p, carry);
}

#if defined(DRAVIK_X86)
[[gnu::target("sse4.2,pclmul")]] BlockBits index_sse42(const std::uint8_t* p, BlockCarry& carry) {
  return block_sse42(p, carry);
}

[[gnu::target("avx2,bmi,bmi2,popcnt,pclmul")]] BlockBits index_avx2(const std::uint8_t* p,
                                                                    BlockCarry& carry) {
  return block_avx2(p, carry);
}
#endif

}  // namespace

IndexBlock index_block_for(ScanKernel kernel) {
  switch (kernel) {
#if defined(DRAVIK_X86)
    case ScanKernel::sse42:
      return index_sse42;
    case ScanKernel::avx2:
      return index_avx2;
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
      return __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("pclmul");
    case ScanKernel::avx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
             __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("pclmul");
#endif
    default:
      return false;
  }
}

ScanKernel best_scan_kernel() {
  static const ScanKernel best = [] {
    for (ScanKernel k : {ScanKernel::avx2, ScanKernel::sse42}) {
      if (scan_kernel_available(k)) return k;
    }
    return ScanKernel::portable;
  }();
  return best;
}

}  // namespace dravik::detail
