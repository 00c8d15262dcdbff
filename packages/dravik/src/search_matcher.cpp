// The search's text matcher: plain needles (optionally ignoring case through ICU's full
// lower-casing) and PCRE2 patterns with match, depth and stack budgets.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <unicode/ucasemap.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "dravik/search.h"

namespace dravik {
namespace {

template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};
using CaseMapPtr = std::unique_ptr<UCaseMap, Deleter<ucasemap_close>>;
using CodePtr = std::unique_ptr<pcre2_code, Deleter<pcre2_code_free>>;
using CompileContextPtr =
    std::unique_ptr<pcre2_compile_context, Deleter<pcre2_compile_context_free>>;
using MatchContextPtr = std::unique_ptr<pcre2_match_context, Deleter<pcre2_match_context_free>>;
using MatchDataPtr = std::unique_ptr<pcre2_match_data, Deleter<pcre2_match_data_free>>;
using JitStackPtr = std::unique_ptr<pcre2_jit_stack, Deleter<pcre2_jit_stack_free>>;

// Budgets of one pattern test. JIT code runs roughly 400 million steps a second, so the match
// limit (a floor plus a share per subject byte) keeps one test to a few hundred milliseconds per
// megabyte of subject; the search adds a time budget across all tests.
constexpr std::uint64_t kMatchLimitFloor = 10'000'000;
constexpr std::uint64_t kMatchLimitPerByte = 200;
constexpr std::uint32_t kDepthLimit = 1'000'000;     // interpreter only
constexpr std::uint32_t kHeapLimitKiB = 256 * 1024;  // interpreter only
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 16 * 1024 * 1024;

constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string pcre2_message(int code) {
  std::array<PCRE2_UCHAR, 256> buffer{};
  const int n = pcre2_get_error_message(code, buffer.data(), buffer.size());
  if (n < 0) return "error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
}

// Full Unicode lower-casing with the root locale. ASCII text takes a byte-wise path that gives
// the same result.
class Lowercaser {
 public:
  Lowercaser() {
    UErrorCode status = U_ZERO_ERROR;
    map_.reset(ucasemap_open("", 0, &status));
    if (U_FAILURE(status)) map_.reset();
  }

  void lower(std::string_view text, std::string& out) {
    out.clear();
    if (is_ascii(text) || !map_) {
      out.resize(text.size());
      std::transform(text.begin(), text.end(), out.begin(), ascii_lower);
      return;
    }
    // ICU takes 32-bit lengths; longer texts go in pieces cut at character starts.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    while (!text.empty()) {
      std::size_t n = std::min(text.size(), kPiece);
      while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
      append_lower(text.substr(0, n), out);
      text.remove_prefix(n);
    }
  }

 private:
  void append_lower(std::string_view piece, std::string& out) {
    const std::size_t base = out.size();
    std::size_t capacity = piece.size() + piece.size() / 2 + 16;
    for (;;) {
      out.resize(base + capacity);
      UErrorCode status = U_ZERO_ERROR;
      const int32_t n =
          ucasemap_utf8ToLower(map_.get(), out.data() + base, static_cast<int32_t>(capacity),
                               piece.data(), static_cast<int32_t>(piece.size()), &status);
      if (status == U_BUFFER_OVERFLOW_ERROR && n > 0) {
        capacity = static_cast<std::size_t>(n);
        continue;
      }
      if (U_FAILURE(status)) {
        out.resize(base);
        out.append(piece);  // cannot happen for valid input; keep the text rather than lose it
        return;
      }
      out.resize(base + static_cast<std::size_t>(n));
      return;
    }
  }

  CaseMapPtr map_;
};

// Whether valid UTF-8 `text` holds U+0130 or U+212A, the only non-ASCII characters whose full
// lower case holds ASCII ("i" and a combining dot, "k"). Without them, a text lowers to ASCII
// exactly where its bytes are ASCII, so an ASCII needle can be compared with the bytes folded
// one at a time instead of with the whole text lowered.
bool lowers_into_ascii(std::string_view text) {
  return text.find("\xC4\xB0") != std::string_view::npos ||
         text.find("\xE2\x84\xAA") != std::string_view::npos;
}

bool ascii_folded_equal(std::string_view text, std::string_view lower_needle) {
  return text.size() == lower_needle.size() &&
         std::equal(text.begin(), text.end(), lower_needle.begin(),
                    [](char t, char n) { return ascii_lower(t) == n; });
}

bool ascii_folded_contains(std::string_view text, std::string_view lower_needle) {
  return std::search(text.begin(), text.end(), lower_needle.begin(), lower_needle.end(),
                     [](char t, char n) { return ascii_lower(t) == n; }) != text.end();
}

}  // namespace

struct Matcher::Impl {
  // Text mode.
  std::string needle;
  bool case_sensitive = true;
  bool exact = false;
  bool ascii_needle = false;  // ignoring case: the lower-cased needle is ASCII
  Lowercaser lowercaser;
  std::string scratch;
  // Pattern mode.
  CodePtr code;
  MatchDataPtr match_data;
  MatchContextPtr match_context;
  JitStackPtr jit_stack;

  support::Result<bool> test_text(std::string_view haystack) {
    if (!case_sensitive && ascii_needle && !lowers_into_ascii(haystack)) {
      return exact ? ascii_folded_equal(haystack, needle) : ascii_folded_contains(haystack, needle);
    }
    std::string_view subject = haystack;
    if (!case_sensitive) {
      lowercaser.lower(haystack, scratch);
      subject = scratch;
    }
    if (exact) return subject == needle;
    return subject.find(needle) != std::string_view::npos;
  }

  support::Result<bool> test_pattern(std::string_view haystack) {
    const std::uint64_t limit =
        std::min<std::uint64_t>(kMatchLimitFloor + kMatchLimitPerByte * haystack.size(),
                                std::numeric_limits<std::uint32_t>::max());
    pcre2_set_match_limit(match_context.get(), static_cast<std::uint32_t>(limit));
    const char* data = haystack.empty() ? "" : haystack.data();
    const int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(data), haystack.size(), 0,
                               0, match_data.get(), match_context.get());
    if (rc >= 0) return true;
    switch (rc) {
      case PCRE2_ERROR_NOMATCH:
        return false;
      case PCRE2_ERROR_MATCHLIMIT:
        return support::error(std::string(kRegexMatchLimit));
      case PCRE2_ERROR_DEPTHLIMIT:
      case PCRE2_ERROR_HEAPLIMIT:
      case PCRE2_ERROR_JIT_STACKLIMIT:
        return support::error(std::string(kRegexDepthLimit));
      default:
        return support::error("regex match failed: " + pcre2_message(rc));
    }
  }
};

Matcher::Matcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Matcher::Matcher(Matcher&&) noexcept = default;
Matcher& Matcher::operator=(Matcher&&) noexcept = default;
Matcher::~Matcher() = default;

support::Result<Matcher> Matcher::create(const SearchOptions& options) {
  auto impl = std::make_unique<Impl>();
  if (!options.regex) {
    impl->case_sensitive = options.case_sensitive;
    impl->exact = options.exact;
    if (options.case_sensitive) {
      impl->needle = options.query;
    } else {
      impl->lowercaser.lower(options.query, impl->needle);
      impl->ascii_needle = is_ascii(impl->needle);
    }
    return Matcher(std::move(impl));
  }

  CompileContextPtr compile_context(pcre2_compile_context_create(nullptr));
  if (!compile_context) return support::error("invalid regular expression: out of memory");
  pcre2_set_newline(compile_context.get(), PCRE2_NEWLINE_LF);
  // Unicode classes and case folding; "$" only at the very end of the text; subjects that are
  // not valid UTF-8 simply do not match there.
  std::uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_DOLLAR_ENDONLY;
  if (!options.case_sensitive) flags |= PCRE2_CASELESS;
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  impl->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(options.query.data()),
                                 options.query.size(), flags, &error_code, &error_offset,
                                 compile_context.get()));
  if (!impl->code) {
    return support::error("invalid regular expression: " + pcre2_message(error_code) +
                          " at offset " + std::to_string(error_offset));
  }
  impl->match_context.reset(pcre2_match_context_create(nullptr));
  impl->match_data.reset(pcre2_match_data_create_from_pattern(impl->code.get(), nullptr));
  if (!impl->match_context || !impl->match_data) {
    return support::error("invalid regular expression: out of memory");
  }
  pcre2_set_depth_limit(impl->match_context.get(), kDepthLimit);
  pcre2_set_heap_limit(impl->match_context.get(), kHeapLimitKiB);
  // JIT where the platform has it; the interpreter runs the same pattern otherwise.
  if (pcre2_jit_compile(impl->code.get(), PCRE2_JIT_COMPLETE) == 0) {
    impl->jit_stack.reset(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
    if (impl->jit_stack) {
      pcre2_jit_stack_assign(impl->match_context.get(), nullptr, impl->jit_stack.get());
    }
  }
  return Matcher(std::move(impl));
}

support::Result<bool> Matcher::test(std::string_view haystack) {
  return impl_->code ? impl_->test_pattern(haystack) : impl_->test_text(haystack);
}

std::string lowercase_full(std::string_view text) {
  std::string out;
  Lowercaser().lower(text, out);
  return out;
}

}  // namespace dravik
