// Values met in filter expressions and the standard's comparison rules on them.
#pragma once

#include <charconv>
#include <cstdint>
#include <string_view>

#include "ast.h"
#include "json/value.h"

namespace jsonpath::detail {

// A filter operand's value: absent (Nothing), a node, a literal of the query, or a count.
struct Operand {
  enum class Tag : std::uint8_t { nothing, node, literal, count };
  Tag tag = Tag::nothing;
  json::Value node;
  const Expr* literal = nullptr;
  std::uint64_t count = 0;

  static Operand of_node(json::Value v) {
    Operand o;
    o.tag = Tag::node;
    o.node = v;
    return o;
  }
  json::Kind kind() const {
    switch (tag) {
      case Tag::node:
        return node.kind();
      case Tag::literal:
        return literal->literal_kind;
      default:
        return json::Kind::number;
    }
  }
  std::string_view string() const { return tag == Tag::node ? node.as_string() : literal->text; }
  bool boolean() const { return tag == Tag::node ? node.as_bool() : literal->boolean; }
  // Number text; `buf` holds a count's digits.
  std::string_view number(char (&buf)[24]) const {
    if (tag == Tag::node) return node.number_text();
    if (tag == Tag::literal) return literal->text;
    auto r = std::to_chars(buf, buf + sizeof buf, count);
    return {buf, static_cast<std::size_t>(r.ptr - buf)};
  }
};

// ==, !=, <, <=, >, >= with the standard's semantics: Nothing equals only Nothing, numbers by
// value, strings by code point, containers deeply; ordering only among numbers or strings.
bool compare(const Operand& a, const Operand& b, CompareOp op);

}  // namespace jsonpath::detail
