// I-Regexp (RFC 9485) patterns for match() and search(): checked against the I-Regexp grammar,
// rewritten for PCRE2 and run in UTF mode under match limits, so no pattern can run away.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace jsonpath::detail {

// The PCRE2 form of an I-Regexp: '.' becomes [^\n\r], groups become non-capturing, literal
// characters are escaped where PCRE2 could read them otherwise ('^' and '$' stay anchors, as in
// the usual mapping); `whole` anchors at both ends (\A(?:...)\z).
// Empty when `pattern` is not an I-Regexp.
std::optional<std::string> iregexp_to_pcre(std::string_view pattern, bool whole);

class Matcher;

// Backtracking steps one match may take before it gives up.
inline constexpr std::uint32_t kMatchLimit = 1'000'000;

// A compiled pattern. Immutable, shareable between threads (each uses its own Matcher).
class Regex {
 public:
  // Null when the pattern is not an I-Regexp or PCRE2 refuses it (e.g. a huge repeat count).
  static std::shared_ptr<const Regex> compile(std::string_view pattern, bool whole);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // False also when the subject is not UTF-8 or a match limit is hit; `hit_limit` (when given)
  // tells the last apart, so that callers can account for the work spent.
  bool matches(std::string_view subject, Matcher& matcher, bool* hit_limit = nullptr) const;

 private:
  struct Code;
  explicit Regex(std::unique_ptr<Code> code);
  std::unique_ptr<Code> code_;
};

// Per-evaluation scratch space for matching: match data and the limits.
class Matcher {
 public:
  Matcher();
  ~Matcher();
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

 private:
  friend class Regex;
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace jsonpath::detail
