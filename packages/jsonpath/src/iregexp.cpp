// I-Regexp: the grammar check, its translation into PCRE2 and the bounded match.
#include "iregexp.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdio>

#include "support/utf8.h"
#include "utf8.h"

namespace jsonpath::detail {
namespace {

// Bounds on one match besides kMatchLimit: nesting depth and heap (KiB). Hitting one makes the
// match fail, never hang.
constexpr std::uint32_t kDepthLimit = 10'000;
constexpr std::uint32_t kHeapLimitKiB = 64 * 1024;

// Used only by emit_literal: ASCII letters and digits must go out unescaped, because in PCRE2 a
// backslash before a letter or digit starts an escape sequence such as \d or \1.
bool is_ascii_alnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Emits one literal code point so that PCRE2 reads it as itself, in or outside a class.
void emit_literal(std::string& out, char32_t c) {
  // Control characters and DEL are written in hex, so no raw control byte ends up in the pattern:
  // a tab (0x09) becomes \x{9}.
  if (c < 0x20 || c == 0x7F) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\x{%x}", static_cast<unsigned>(c));
    out += buf;
  } else if (c < 0x80 && !is_ascii_alnum(c) && c != ' ') {
    out += '\\';  // a backslash before ASCII punctuation always means the character itself
    out += static_cast<char>(c);
  } else {
    // Letters, digits, space and every non-ASCII code point are written as their own UTF-8 bytes,
    // which PCRE2 in UTF mode reads as the code point itself.
    support::append_utf8(out, c);
  }
}

// Recursive-descent check of the I-Regexp grammar that writes the PCRE2 form as it goes.
class Translator {
 public:
  explicit Translator(std::string_view p) : p_(p) {}

  // regexp stops at a ')' it cannot close, so an unbalanced pattern such as "a)b" returns here
  // with input left over and is rejected by the at_end check.
  bool run(std::string& out) {
    if (!regexp(out, 0)) return false;
    return at_end();
  }

 private:
  // Bounds the recursion regexp -> branch -> atom -> regexp: depth counts enclosing groups from 0,
  // so 201 nested '(' reject the pattern.
  static constexpr int kMaxGroupDepth = 200;

  bool at_end() const { return i_ >= p_.size(); }
  // Decodes the code point at i_ without consuming it; a length of 0 from decode_utf8 makes peek
  // fail, so any pattern with bad UTF-8 is rejected.
  bool peek(char32_t& c, std::size_t& len) const {
    if (at_end()) return false;
    len = decode_utf8(p_, i_, c);
    return len != 0;
  }
  // A single byte compare is enough, because every syntax character is ASCII and UTF-8
  // continuation bytes never equal one.
  bool next_is(char c) const { return !at_end() && p_[i_] == c; }

  // Alternatives are copied through with their '|'. Empty branches are allowed because branch may
  // loop zero times, so "a|" becomes "a|".
  bool regexp(std::string& out, int depth) {
    if (depth > kMaxGroupDepth) return false;
    if (!branch(out, depth)) return false;
    while (next_is('|')) {
      ++i_;
      out += '|';
      if (!branch(out, depth)) return false;
    }
    return true;
  }

  // Leaves the terminating '|' or ')' unconsumed: regexp handles '|', while ')' is handled by
  // atom's group case or by run's final end check.
  bool branch(std::string& out, int depth) {
    while (!at_end() && !next_is('|') && !next_is(')')) {
      if (!atom(out, depth)) return false;
      if (!quantifier(out)) return false;
    }
    return true;
  }

  // At most one quantifier follows an atom. In "a*?" or "a++" the second sign reaches atom and is
  // refused, so PCRE2's lazy and possessive forms never get through. A braced count is copied
  // verbatim, e.g. "{2,}" or "{2,5}"; "{,3}" fails because digits needs at least one digit.
  bool quantifier(std::string& out) {
    if (next_is('*') || next_is('+') || next_is('?')) {
      out += p_[i_++];
      return true;
    }
    if (!next_is('{')) return true;
    std::size_t start = i_++;
    if (!digits()) return false;
    if (next_is(',')) {
      ++i_;
      // The upper bound is optional ("{2,}" is open-ended). The result of digits can be ignored
      // here because a digit was just checked.
      if (!at_end() && p_[i_] >= '0' && p_[i_] <= '9') digits();
    }
    if (!next_is('}')) return false;
    ++i_;
    out.append(p_.substr(start, i_ - start));
    return true;
  }

  // Consumes a run of ASCII digits and fails on an empty run. Its length is not limited here: a
  // count PCRE2 cannot take makes pcre2_compile fail in Regex::compile.
  bool digits() {
    std::size_t s = i_;
    while (!at_end() && p_[i_] >= '0' && p_[i_] <= '9') ++i_;
    return i_ > s;
  }

  bool atom(std::string& out, int depth) {
    char32_t c = 0;
    std::size_t len = 0;
    if (!peek(c, len)) return false;
    switch (c) {
      case '(':
        ++i_;
        // The group body is parsed one level deeper and must stop at ')'; otherwise the group is
        // unterminated, e.g. "(a" is rejected.
        out += "(?:";
        if (!regexp(out, depth + 1) || !next_is(')')) return false;
        ++i_;
        out += ')';
        return true;
      case '.':
        ++i_;
        out += "[^\\n\\r]";
        return true;
      case '[':
        return class_expr(out);
      case '\\':
        return escape(out, /*in_class=*/false);
      // These cannot start an atom: a quantifier with nothing before it, as in "*a" or "a|?b", and
      // a stray ']' or '}' reject the pattern.
      case ')':
      case '*':
      case '+':
      case '?':
      case ']':
      case '{':
      case '|':
      case '}':
        return false;
      case '^':
      case '$':
        // Ordinary characters in the grammar, but the mapping keeps them as the anchors that
        // ECMAScript and PCRE make of them (and that the compliance suite expects).
        ++i_;
        out += static_cast<char>(c);
        return true;
      default:
        // A multi-byte character is consumed by its full UTF-8 length before it is emitted.
        i_ += len;
        emit_literal(out, c);
        return true;
    }
  }

  // After a backslash: SingleCharEsc, or \p{..} / \P{..} (not allowed as a range end).
  bool escape(std::string& out, bool in_class) {
    (void)in_class;
    ++i_;  // the backslash
    if (at_end()) return false;
    char c = p_[i_];
    // \n, \r and \t mean the same in PCRE2, so they are copied as they are.
    if (c == 'n' || c == 'r' || c == 't') {
      ++i_;
      out += '\\';
      out += c;
      return true;
    }
    // The text after 'p' or 'P' is validated by category and copied unchanged, e.g. "\p{Lu}" or
    // "\P{N}".
    if (c == 'p' || c == 'P') {
      ++i_;
      std::size_t start = i_;
      if (!category()) return false;
      out += '\\';
      out += c;
      out.append(p_.substr(start, i_ - start));
      return true;
    }
    if ((c >= '(' && c <= '+') || c == '-' || c == '.' || c == '?' || (c >= '[' && c <= '^') ||
        (c >= '{' && c <= '}')) {
      ++i_;
      emit_literal(out, static_cast<unsigned char>(c));
      return true;
    }
    return false;
  }

  // "{" IsCategory "}"
  bool category() {
    if (!next_is('{')) return false;
    ++i_;
    if (at_end()) return false;
    static constexpr std::string_view kMajor = "LMNPZSC";
    static constexpr std::string_view kMinor[] = {"lmotu", "cen",  "dlo", "cdefios",
                                                  "lps",   "ckmo", "cfno"};
    std::size_t major = kMajor.find(p_[i_]);
    if (major == std::string_view::npos) return false;
    ++i_;
    if (!at_end() && p_[i_] != '}') {
      if (kMinor[major].find(p_[i_]) == std::string_view::npos) return false;
      ++i_;
    }
    if (!next_is('}')) return false;
    ++i_;
    return true;
  }

  // A class character (CCchar): true with `out` extended; `ok` false on a syntax error.
  bool class_char(std::string& out, bool& ok) {
    char32_t c = 0;
    std::size_t len = 0;
    if (!peek(c, len)) {
      ok = false;
      return false;
    }
    if (c == '\\') {
      // A property escape cannot end a range, so "[a-\p{L}]" fails here.
      if (i_ + 1 < p_.size() && (p_[i_ + 1] == 'p' || p_[i_ + 1] == 'P')) return false;
      ok = escape(out, true);
      return ok;
    }
    // An unescaped '-', '[' or ']' is not a class character. In "[a--]" the second '-' would be a
    // range end, so the class is rejected.
    if (c == '-' || c == '[' || c == ']') return false;
    i_ += len;
    emit_literal(out, c);
    return true;
  }

  // "[" ["^"] ("-" / CCE1) *CCE1 ["-"] "]"
  bool class_expr(std::string& out) {
    ++i_;
    out += '[';
    if (next_is('^')) {
      ++i_;
      out += '^';
    }
    bool first = true;
    for (;;) {
      if (at_end()) return false;
      if (next_is(']')) {
        if (first) return false;  // [] and [^]
        ++i_;
        out += ']';
        return true;
      }
      if (next_is('-')) {
        // Only first or last in the class.
        if (!first && !(i_ + 1 < p_.size() && p_[i_ + 1] == ']')) return false;
        ++i_;
        out += "\\-";
        first = false;
        continue;
      }
      first = false;
      // \p and \P inside a class are copied whole and can never start a range.
      if (next_is('\\') && i_ + 1 < p_.size() && (p_[i_ + 1] == 'p' || p_[i_ + 1] == 'P')) {
        if (!escape(out, true)) return false;
        continue;
      }
      bool ok = true;
      if (!class_char(out, ok)) return false;
      // A range "a-z" needs a class character after the '-' ("a-]" ends the class instead).
      if (next_is('-') && i_ + 1 < p_.size() && p_[i_ + 1] != ']') {
        ++i_;
        out += '-';
        if (!class_char(out, ok)) return false;
      }
    }
  }

  // p_ only views the pattern, so the pattern must outlive the Translator; i_ is a byte offset
  // into it.
  std::string_view p_;
  std::size_t i_ = 0;
};

}  // namespace

// The group keeps a top-level alternation inside the anchors. With whole set, "a|b" becomes
// "\A(?:a|b)\z", so both alternatives are anchored, not just the first or last.
std::optional<std::string> iregexp_to_pcre(std::string_view pattern, bool whole) {
  std::string body;
  Translator t(pattern);
  if (!t.run(body)) return std::nullopt;
  return whole ? "\\A(?:" + body + ")\\z" : "(?:" + body + ")";
}

struct Regex::Code {
  pcre2_code* code = nullptr;
  ~Code() { pcre2_code_free(code); }
};

struct Matcher::State {
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
  ~State() {
    pcre2_match_data_free(data);
    pcre2_match_context_free(context);
  }
};

// One ovector pair is enough because matches() only asks whether there is a match. If either
// allocation fails, matches() returns false, so a failed allocation never leads to a match run
// without the limits.
Matcher::Matcher() : state_(std::make_unique<State>()) {
  state_->data = pcre2_match_data_create(1, nullptr);
  state_->context = pcre2_match_context_create(nullptr);
  if (state_->context) {
    pcre2_set_match_limit(state_->context, kMatchLimit);
    pcre2_set_depth_limit(state_->context, kDepthLimit);
    pcre2_set_heap_limit(state_->context, kHeapLimitKiB);
  }
}
Matcher::~Matcher() = default;

Regex::Regex(std::unique_ptr<Code> code) : code_(std::move(code)) {}
Regex::~Regex() = default;

// PCRE2_UTF gives code point semantics, PCRE2_DOLLAR_ENDONLY makes '$' match only at the very end
// and not before a final newline, and PCRE2_NEVER_BACKSLASH_C bans \C. Any translation or compile
// error yields null, and the error code and offset are dropped. The shared_ptr is built with new
// because the constructor is private and make_shared cannot reach it.
std::shared_ptr<const Regex> Regex::compile(std::string_view pattern, bool whole) {
  std::optional<std::string> translated = iregexp_to_pcre(pattern, whole);
  if (!translated) return nullptr;
  int error = 0;
  PCRE2_SIZE offset = 0;
  auto code = std::make_unique<Code>();
  code->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated->data()), translated->size(),
                             PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C, &error,
                             &offset, nullptr);
  if (!code->code) return nullptr;
  // If JIT compilation fails, pcre2_match runs the interpreter under the same context limits; when
  // the JIT does run, exhausting its stack is reported through hit_limit.
  pcre2_jit_compile(code->code, PCRE2_JIT_COMPLETE);  // optional speed-up; falls back silently
  return std::shared_ptr<const Regex>(new Regex(std::move(code)));
}

// The match starts at offset 0 with no options. With PCRE2_UTF set, a subject that is not valid
// UTF-8 makes pcre2_match return a negative error, which reads as no match. When hit_limit is
// given it is written on each call and is false for an ordinary miss.
bool Regex::matches(std::string_view subject, Matcher& matcher, bool* hit_limit) const {
  Matcher::State& m = *matcher.state_;
  if (!m.data || !m.context) return false;
  int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                       0, m.data, m.context);
  if (hit_limit)
    *hit_limit = rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
                 rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT;
  return rc >= 0;
}

}  // namespace jsonpath::detail
