// The parsed form of a query. Built once by the parser, then only read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "iregexp.h"
#include "json/value.h"
#include "jsonpath/jsonpath.h"

namespace jsonpath::detail {

struct Expr;

struct Selector {
  enum class Kind : std::uint8_t { name, wildcard, index, slice, filter };
  Kind kind = Kind::name;
  std::string name;                        // name
  std::uint32_t name_id = 0;               // name: its slot in QueryData::names
  std::int64_t index = 0;                  // index
  std::optional<std::int64_t> start, end;  // slice
  std::int64_t step = 1;                   // slice
  std::unique_ptr<Expr> filter;            // filter: a logical expression
};

struct Segment {
  bool descendant = false;
  std::vector<Selector> selectors;
};

// A query: absolute (from $) or relative (from @, inside filters).
struct Path {
  bool relative = false;
  bool singular = false;  // only single name or index selectors in child segments
  std::vector<Segment> segments;
};

enum class Function : std::uint8_t { length, count, match, search, value };
enum class CompareOp : std::uint8_t { eq, ne, lt, le, gt, ge };
// The static types of function parameters and results.
enum class Type : std::uint8_t { value, logical, nodes };

struct Expr {
  enum class Kind : std::uint8_t {
    literal,   // a JSON scalar written in the query
    query,     // a filter query: exists test, singular value, or nodelist, by context
    function,  // a function call; children are the arguments
    logical_or,
    logical_and,
    logical_not,
    compare,  // children[0] op children[1]
  };
  Kind kind = Kind::literal;
  std::size_t position = 0;  // byte offset in the query text, for error messages

  json::Kind literal_kind = json::Kind::null;
  std::string text;  // literal number text or decoded string
  bool boolean = false;

  std::unique_ptr<Path> path;  // query

  Function function = Function::length;
  // match()/search() with a constant pattern: compiled once (null when the pattern is not a
  // valid I-Regexp, which makes the call false).
  bool constant_pattern = false;
  std::shared_ptr<const Regex> regex;

  CompareOp op = CompareOp::eq;
  std::vector<std::unique_ptr<Expr>> children;
};

struct QueryData {
  Path root;
  std::vector<std::string> names;  // member names of name selectors, by name_id

  static const QueryData& of(const Query& q) { return *q.data_; }
  static Query make(std::shared_ptr<const QueryData> data) { return Query(std::move(data)); }
  static std::shared_ptr<const QueryData> share(const Query& q) { return q.data_; }
};

}  // namespace jsonpath::detail
