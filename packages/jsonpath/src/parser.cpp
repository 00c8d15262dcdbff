// Recursive-descent parser for the query grammar, with the function type checks done as each
// call is parsed.
#include <limits>
#include <string>
#include <utility>

#include "ast.h"
#include "support/utf8.h"
#include "utf8.h"

namespace jsonpath {
namespace detail {
namespace {

// Filters, parentheses and function calls may nest this deep; deeper fails to parse, which
// bounds the recursion of both the parser and the evaluator.
constexpr int kMaxNesting = 128;
// Indexes and slice bounds are I-JSON integers.
constexpr std::int64_t kMaxInt = (std::int64_t{1} << 53) - 1;

// Thrown by fail and caught only in parse(); position is a byte offset into the query text.
struct Failure {
  std::size_t position;
  std::string message;
};

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_lower(char c) {
  return c >= 'a' && c <= 'z';
}

struct FunctionInfo {
  std::string_view name;
  Function function;
  Type result;
  std::initializer_list<Type> params;
};

// Used only to give a name written without '(' its own error message.
constexpr std::string_view kFunctionNames[] = {"length", "count", "match", "search", "value"};

// The table's param count is the arity that function_call enforces, and its result column must
// agree with result_type.
const FunctionInfo* find_function(std::string_view name) {
  static const FunctionInfo kFunctions[] = {
      {"length", Function::length, Type::value, {Type::value}},
      {"count", Function::count, Type::value, {Type::nodes}},
      {"match", Function::match, Type::logical, {Type::value, Type::value}},
      {"search", Function::search, Type::logical, {Type::value, Type::value}},
      {"value", Function::value, Type::value, {Type::nodes}},
  };
  for (const FunctionInfo& f : kFunctions)
    if (f.name == name) return &f;
  return nullptr;
}

Type result_type(Function f) {
  return f == Function::match || f == Function::search ? Type::logical : Type::value;
}

class Parser {
 public:
  Parser(std::string_view text, QueryData& data) : t_(text), data_(data) {}

  // After the segments, leftover text is an error. "$.a " fails at the blank with the whitespace
  // message, while "$.a x" fails at 'x'.
  void parse() {
    if (t_.empty() || t_[0] != '$') fail(0, "query must start with '$'");
    ++i_;
    data_.root.relative = false;
    segments(data_.root);
    if (i_ < t_.size()) {
      std::size_t blank = i_;
      skip_blank();
      if (at_end()) fail(blank, "unexpected whitespace at the end");
      fail(i_, "unexpected character");
    }
  }

 private:
  // Throws, so the stack of recursive calls unwinds straight back to parse().
  [[noreturn]] void fail(std::size_t at, std::string message) {
    throw Failure{at, std::move(message)};
  }

  bool at_end() const { return i_ >= t_.size(); }
  // Returns '\0' past the end, so lookahead one or two characters ahead needs no bounds check.
  char peek(std::size_t ahead = 0) const { return i_ + ahead < t_.size() ? t_[i_ + ahead] : '\0'; }
  void skip_blank() {
    while (i_ < t_.size() && is_blank(t_[i_])) ++i_;
  }
  void expect(char c, const char* message) {
    if (peek() != c || at_end()) fail(i_, message);
    ++i_;
  }

  // Counts depth for or_expression, queries and function calls; the destructor lowers the count
  // again on every scope exit.
  struct Nest {
    explicit Nest(Parser& p) : p_(p) {
      if (++p_.depth_ > kMaxNesting) p_.fail(p_.i_, "query nested too deeply");
    }
    ~Nest() { --p_.depth_; }
    Parser& p_;
  };

  // ---- queries ----

  void segments(Path& path) {
    for (;;) {
      std::size_t save = i_;
      skip_blank();
      if (peek() == '.' && !at_end()) {
        segment_after_dot(path);
      } else if (peek() == '[' && !at_end()) {
        Segment seg;
        bracketed(seg);
        path.segments.push_back(std::move(seg));
      } else {
        i_ = save;
        break;
      }
    }
    path.singular = true;
    for (const Segment& s : path.segments) {
      if (s.descendant || s.selectors.size() != 1 ||
          (s.selectors[0].kind != Selector::Kind::name &&
           s.selectors[0].kind != Selector::Kind::index))
        path.singular = false;
    }
  }

  // ".." followed by '[' takes a bracketed segment, and otherwise "*" or a name. No blank is
  // skipped after a dot, so "$. a" fails.
  void segment_after_dot(Path& path) {
    Segment seg;
    ++i_;
    if (peek() == '.' && !at_end()) {
      ++i_;
      seg.descendant = true;
      if (peek() == '[' && !at_end()) {
        bracketed(seg);
        path.segments.push_back(std::move(seg));
        return;
      }
    }
    if (peek() == '*' && !at_end()) {
      ++i_;
      seg.selectors.push_back(simple(Selector::Kind::wildcard));
    } else if (name_first_at(i_)) {
      seg.selectors.push_back(name_selector(shorthand_name()));
    } else {
      fail(i_, seg.descendant ? "expected member name, '*' or '[' after '..'"
                              : "expected member name or '*' after '.'");
    }
    path.segments.push_back(std::move(seg));
  }

  // member-name-shorthand: ALPHA / "_" / non-ASCII first, digits also after that.
  std::size_t name_char_at(std::size_t at, bool first) {
    if (at >= t_.size()) return 0;
    char c = t_[at];
    if (is_alpha(c) || c == '_' || (!first && is_digit(c))) return 1;
    if (static_cast<unsigned char>(c) < 0x80) return 0;
    char32_t cp = 0;
    std::size_t n = decode_utf8(t_, at, cp);
    if (n == 0) fail(at, "invalid UTF-8");
    return n;
  }
  bool name_first_at(std::size_t at) { return name_char_at(at, true) != 0; }

  std::string shorthand_name() {
    std::size_t start = i_;
    i_ += name_char_at(i_, true);
    while (std::size_t n = name_char_at(i_, false)) i_ += n;
    return std::string(t_.substr(start, i_ - start));
  }

  static Selector simple(Selector::Kind kind) {
    Selector s;
    s.kind = kind;
    return s;
  }

  // name_id indexes data_.names, the table that NodeList uses to resolve kNameFlag steps. Each
  // name selector appends its own entry, even when the name is repeated.
  Selector name_selector(std::string name) {
    Selector s;
    s.kind = Selector::Kind::name;
    s.name_id = static_cast<std::uint32_t>(data_.names.size());
    data_.names.push_back(name);
    s.name = std::move(name);
    return s;
  }

  // At least one selector is required, so "[]" fails in selector(). Blanks are allowed around
  // every selector and comma.
  void bracketed(Segment& seg) {
    ++i_;  // '['
    skip_blank();
    seg.selectors.push_back(selector());
    for (;;) {
      skip_blank();
      if (peek() == ',' && !at_end()) {
        ++i_;
        skip_blank();
        seg.selectors.push_back(selector());
      } else if (peek() == ']' && !at_end()) {
        ++i_;
        return;
      } else {
        fail(i_, at_end() ? "expected ']'" : "expected ',' or ']'");
      }
    }
  }

  Selector selector() {
    if (at_end()) fail(i_, "expected selector");
    char c = t_[i_];
    if (c == '\'' || c == '"') return name_selector(string_literal());
    if (c == '*') {
      ++i_;
      return simple(Selector::Kind::wildcard);
    }
    if (c == '?') {
      ++i_;
      skip_blank();
      Selector s = simple(Selector::Kind::filter);
      s.filter = logical(or_expression());
      return s;
    }
    if (c == '-' || is_digit(c) || c == ':') return index_or_slice();
    fail(i_, "expected selector");
  }

  bool int_start() const { return !at_end() && (peek() == '-' || is_digit(peek())); }

  // An integer followed, after blanks, by ':' becomes a slice start; otherwise it is an index and
  // the blanks are restored. Bounds not written keep Selector's defaults, so ":", "1:" and "::-1"
  // are all slices.
  Selector index_or_slice() {
    Selector s;
    if (peek() != ':') {
      std::int64_t first = integer();
      std::size_t save = i_;
      skip_blank();
      if (peek() != ':' || at_end()) {
        i_ = save;
        s.kind = Selector::Kind::index;
        s.index = first;
        return s;
      }
      s.start = first;
    }
    s.kind = Selector::Kind::slice;
    ++i_;  // ':'
    skip_blank();
    if (int_start()) {
      s.end = integer();
      skip_blank();
    }
    if (peek() == ':' && !at_end()) {
      ++i_;
      skip_blank();
      if (int_start()) s.step = integer();
    }
    return s;
  }

  // int = "0" / ["-"] DIGIT1 *DIGIT, within the I-JSON range.
  std::int64_t integer() {
    std::size_t start = i_;
    bool negative = false;
    if (peek() == '-') {
      negative = true;
      ++i_;
    }
    if (!is_digit(peek())) fail(i_, "expected digit");
    if (peek() == '0') {
      if (negative) fail(start, "-0 is not an integer");
      ++i_;
      if (is_digit(peek())) fail(i_, "leading zeros are not allowed");
      return 0;
    }
    std::int64_t v = 0;
    while (is_digit(peek())) {
      v = v * 10 + (peek() - '0');
      ++i_;
      if (v > kMaxInt) fail(start, "integer out of range");
    }
    return negative ? -v : v;
  }

  // ---- string literals ----

  unsigned hex4() {
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = peek();
      int d = is_digit(c)              ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                       : -1;
      if (d < 0 || at_end()) fail(i_, "expected hexadecimal digit");
      v = v * 16 + static_cast<unsigned>(d);
      ++i_;
    }
    return v;
  }

  // Decodes a literal quoted by ' or " and returns the text without the quotes. Raw control
  // characters are refused, and unescaped text is copied only after UTF-8 validation. Only the
  // enclosing quote may be escaped, so \" inside '...' is an invalid escape.
  std::string string_literal() {
    char quote = t_[i_];
    std::size_t start = i_++;
    std::string out;
    for (;;) {
      if (at_end()) fail(start, "unterminated string");
      char c = t_[i_];
      if (c == quote) {
        ++i_;
        return out;
      }
      if (static_cast<unsigned char>(c) < 0x20) fail(i_, "control character in string");
      if (c != '\\') {
        char32_t cp = 0;
        std::size_t n = decode_utf8(t_, i_, cp);
        if (n == 0) fail(i_, "invalid UTF-8");
        out.append(t_.substr(i_, n));
        i_ += n;
        continue;
      }
      std::size_t esc = i_++;
      char e = peek();
      if (at_end()) fail(start, "unterminated string");
      ++i_;
      switch (e) {
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case '/':
          out += '/';
          break;
        case '\\':
          out += '\\';
          break;
        case 'u': {
          char32_t cp = hex4();
          if (cp >= 0xDC00 && cp <= 0xDFFF) fail(esc, "unpaired surrogate");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (peek() != '\\' || peek(1) != 'u') fail(esc, "unpaired surrogate");
            i_ += 2;
            unsigned low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail(esc, "unpaired surrogate");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          support::append_utf8(out, cp);
          break;
        }
        default:
          if (e == quote) {
            out += e;
            break;
          }
          fail(esc, "invalid escape");
      }
    }
  }

  // ---- filter expressions ----
  // or_expression() and its parts return operands as they are (literal, query, function) when
  // they stand alone, so that function arguments keep them; logical() then turns a standalone
  // operand into a test or refuses it.

  std::unique_ptr<Expr> or_expression() {
    // Every parenthesized expression, filter and function argument passes through here, so this
    // Nest bounds the recursion.
    Nest nest(*this);
    return chain('|', Expr::Kind::logical_or, &Parser::and_expression);
  }

  std::unique_ptr<Expr> and_expression() {
    return chain('&', Expr::Kind::logical_and, &Parser::basic_expression);
  }

  // operand *(S "||" S operand), likewise for "&&"; a lone operand is returned as it is.
  std::unique_ptr<Expr> chain(char op, Expr::Kind kind,
                              std::unique_ptr<Expr> (Parser::*operand)()) {
    std::unique_ptr<Expr> first = (this->*operand)();
    std::size_t save = i_;
    skip_blank();
    if (!(peek() == op && peek(1) == op)) {
      i_ = save;
      return first;
    }
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->position = first->position;
    e->children.push_back(logical(std::move(first)));
    do {
      i_ += 2;
      skip_blank();
      e->children.push_back(logical((this->*operand)()));
      save = i_;
      skip_blank();
    } while (peek() == op && peek(1) == op);
    i_ = save;
    return e;
  }

  // Parentheses add no node of their own; the inner expression is forced to be a logical one.
  std::unique_ptr<Expr> parenthesized() {
    ++i_;  // '('
    skip_blank();
    std::unique_ptr<Expr> inner = logical(or_expression());
    skip_blank();
    expect(')', "expected ')'");
    return inner;
  }

  // '!' not followed by '=' negates either a parenthesized expression or a non-literal primary.
  // Neither a negation nor a parenthesized expression may be compared, so "!@.a == 1" and "(@.a)
  // == 1" fail. A lone primary is returned without logical() so that function arguments can keep
  // it.
  std::unique_ptr<Expr> basic_expression() {
    std::size_t start = i_;
    if (peek() == '!' && peek(1) != '=' && !at_end()) {
      ++i_;
      skip_blank();
      auto e = std::make_unique<Expr>();
      e->kind = Expr::Kind::logical_not;
      e->position = start;
      if (peek() == '(' && !at_end()) {
        e->children.push_back(parenthesized());
      } else {
        std::unique_ptr<Expr> operand = primary();
        if (operand->kind == Expr::Kind::literal)
          fail(operand->position, "literal must be compared");
        e->children.push_back(logical(std::move(operand)));
      }
      std::size_t save = i_;
      skip_blank();
      if (comparison_ahead()) fail(i_, "a negated test cannot be compared");
      i_ = save;
      return e;
    }
    if (peek() == '(' && !at_end()) {
      std::unique_ptr<Expr> inner = parenthesized();
      std::size_t save = i_;
      skip_blank();
      if (comparison_ahead()) fail(i_, "a logical expression cannot be compared");
      i_ = save;
      return inner;
    }
    std::unique_ptr<Expr> left = primary();
    std::size_t save = i_;
    skip_blank();
    if (!comparison_ahead()) {
      if (peek() == '=' && !at_end()) fail(i_, "expected '=='");
      i_ = save;
      return left;
    }
    auto e = std::make_unique<Expr>();
    e->kind = Expr::Kind::compare;
    e->position = left->position;
    e->op = comparison_op();
    skip_blank();
    std::unique_ptr<Expr> right = primary();
    comparable(*left);
    comparable(*right);
    e->children.push_back(std::move(left));
    e->children.push_back(std::move(right));
    return e;
  }

  // A bare '<' or '>' counts as a comparison. comparison_op then consumes two bytes when the
  // second is '=', so "<=" gives le and "<" gives lt.
  bool comparison_ahead() const {
    char a = peek(), b = peek(1);
    if (at_end()) return false;
    return (a == '=' && b == '=') || (a == '!' && b == '=') || a == '<' || a == '>';
  }

  CompareOp comparison_op() {
    char a = peek(), b = peek(1);
    i_ += b == '=' ? 2 : 1;
    switch (a) {
      case '=':
        return CompareOp::eq;
      case '!':
        return CompareOp::ne;
      case '<':
        return b == '=' ? CompareOp::le : CompareOp::lt;
      default:
        return b == '=' ? CompareOp::ge : CompareOp::gt;
    }
  }

  // An operand of a comparison: a literal, a singular query or a function returning a value.
  void comparable(const Expr& e) {
    if (e.kind == Expr::Kind::query && !e.path->singular)
      fail(e.position, "non-singular query in comparison");
    if (e.kind == Expr::Kind::function && result_type(e.function) != Type::value)
      fail(e.position, "function result cannot be compared");
  }

  // A standalone operand in a logical position.
  std::unique_ptr<Expr> logical(std::unique_ptr<Expr> e) {
    if (e->kind == Expr::Kind::literal) fail(e->position, "literal must be compared");
    if (e->kind == Expr::Kind::function && result_type(e->function) == Type::value)
      fail(e->position, "function result must be compared");
    return e;
  }

  std::unique_ptr<Expr> primary() {
    std::size_t start = i_;
    char c = peek();
    if (at_end()) fail(i_, "expected a value, query or function");
    // '@' marks a relative query and '$' a query from the root; both parse their segments inside a
    // Nest.
    if (c == '@' || c == '$') {
      Nest nest(*this);
      ++i_;
      auto e = std::make_unique<Expr>();
      e->kind = Expr::Kind::query;
      e->position = start;
      e->path = std::make_unique<Path>();
      e->path->relative = c == '@';
      segments(*e->path);
      return e;
    }
    // String, number, boolean and null literals leave Expr::kind at its default.
    if (c == '\'' || c == '"') {
      auto e = std::make_unique<Expr>();
      e->position = start;
      e->literal_kind = json::Kind::string;
      e->text = string_literal();
      return e;
    }
    if (c == '-' || is_digit(c)) return number();
    if (is_lower(c)) {
      while (is_lower(peek()) || is_digit(peek()) || peek() == '_') ++i_;
      std::string_view word = t_.substr(start, i_ - start);
      // The '(' must follow the name directly: "length (@)" reaches the "expected '(' after
      // function name" error.
      if (peek() == '(' && !at_end()) return function_call(word, start);
      auto e = std::make_unique<Expr>();
      e->position = start;
      if (word == "true" || word == "false") {
        e->literal_kind = json::Kind::boolean;
        e->boolean = word == "true";
        return e;
      }
      if (word == "null") return e;
      for (std::string_view f : kFunctionNames)
        if (f == word) fail(i_, "expected '(' after function name");
      fail(start, "unexpected name");
    }
    fail(i_, "expected a value, query or function");
  }

  // number = (int / "-0") [ frac ] [ exp ]
  std::unique_ptr<Expr> number() {
    std::size_t start = i_;
    if (peek() == '-') ++i_;
    if (!is_digit(peek())) fail(i_, "expected digit");
    if (peek() == '0') {
      ++i_;
      if (is_digit(peek())) fail(i_, "leading zeros are not allowed");
    } else {
      while (is_digit(peek())) ++i_;
    }
    if (peek() == '.') {
      ++i_;
      if (!is_digit(peek())) fail(i_, "expected digit after '.'");
      while (is_digit(peek())) ++i_;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++i_;
      if (peek() == '+' || peek() == '-') ++i_;
      if (!is_digit(peek())) fail(i_, "expected digit in exponent");
      while (is_digit(peek())) ++i_;
    }
    auto e = std::make_unique<Expr>();
    e->position = start;
    e->literal_kind = json::Kind::number;
    e->text = std::string(t_.substr(start, i_ - start));
    return e;
  }

  // Each argument is a full or_expression, not forced to be logical, so literals and queries reach
  // check_argument as they are. An empty list gives zero children and fails the arity check, e.g.
  // "length()".
  std::unique_ptr<Expr> function_call(std::string_view name, std::size_t start) {
    const FunctionInfo* info = find_function(name);
    if (!info) fail(start, "unknown function");
    Nest nest(*this);
    ++i_;  // '('
    skip_blank();
    auto e = std::make_unique<Expr>();
    e->kind = Expr::Kind::function;
    e->position = start;
    e->function = info->function;
    if (peek() != ')') {
      for (;;) {
        e->children.push_back(or_expression());
        skip_blank();
        if (peek() == ',' && !at_end()) {
          ++i_;
          skip_blank();
          continue;
        }
        if (peek() == ')' && !at_end()) break;
        fail(i_, "expected ',' or ')'");
      }
    }
    ++i_;  // ')'
    std::string fn = std::string(name) + "()";
    if (e->children.size() != info->params.size()) {
      std::size_t n = info->params.size();
      fail(start, fn + " takes " + std::to_string(n) + (n == 1 ? " argument" : " arguments"));
    }
    std::size_t k = 0;
    for (Type param : info->params) check_argument(fn, param, *e->children[k++]);
    // A literal pattern is marked constant. A string literal is compiled once here, anchored for
    // match and unanchored for search; the regex stays null if compile fails or the literal is not
    // a string.
    if (info->function == Function::match || info->function == Function::search) {
      const Expr& pattern = *e->children[1];
      if (pattern.kind == Expr::Kind::literal) {
        e->constant_pattern = true;
        if (pattern.literal_kind == json::Kind::string)
          e->regex = Regex::compile(pattern.text, info->function == Function::match);
      }
    }
    return e;
  }

  // A value parameter accepts a literal, a singular query or a value-returning function. A nodes
  // parameter accepts any query, singular or not. A logical parameter refuses only literals and
  // value-returning functions.
  void check_argument(const std::string& fn, Type param, const Expr& arg) {
    bool ok = false;
    switch (param) {
      case Type::value:
        ok = arg.kind == Expr::Kind::literal ||
             (arg.kind == Expr::Kind::query && arg.path->singular) ||
             (arg.kind == Expr::Kind::function && result_type(arg.function) == Type::value);
        if (!ok && arg.kind == Expr::Kind::query)
          fail(arg.position, "non-singular query as argument of " + fn);
        if (!ok) fail(arg.position, "argument of " + fn + " must be a value");
        break;
      case Type::nodes:
        ok = arg.kind == Expr::Kind::query;
        if (!ok) fail(arg.position, "argument of " + fn + " must be a query");
        break;
      case Type::logical:
        ok = arg.kind != Expr::Kind::literal &&
             !(arg.kind == Expr::Kind::function && result_type(arg.function) == Type::value);
        if (!ok) fail(arg.position, "argument of " + fn + " must be a logical expression");
        break;
    }
  }

  // t_ views the caller's text, which must outlive the Parser. depth_ is maintained only by Nest.
  std::string_view t_;
  QueryData& data_;
  std::size_t i_ = 0;
  int depth_ = 0;
};

}  // namespace
}  // namespace detail

// The Parser fills QueryData in place. Only Failure is caught, and it becomes a ParseError with
// its byte position and message.
support::Result<Query, ParseError> parse(std::string_view text) {
  auto data = std::make_shared<detail::QueryData>();
  try {
    detail::Parser(text, *data).parse();
  } catch (const detail::Failure& f) {
    return support::Error<ParseError>{ParseError{f.position, f.message}};
  }
  return detail::QueryData::make(std::move(data));
}

// Reads the root path's singular flag from segments(), so data_ must be set.
bool Query::is_singular() const {
  return data_->root.singular;
}

}  // namespace jsonpath
