// Comparison of filter operands: equality of values and the ordering of numbers and strings.
#include "decimal.h"
#include "operand.h"

namespace jsonpath::detail {
namespace {

bool values_equal(const json::Value& a, const json::Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case json::Kind::null:
      return true;
    case json::Kind::boolean:
      return a.as_bool() == b.as_bool();
    case json::Kind::number:
      return compare_numbers(a.number_text(), b.number_text()) == 0;
    case json::Kind::string:
      return a.as_string() == b.as_string();
    case json::Kind::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!values_equal(a.at(i), b.at(i))) return false;
      return true;
    }
    case json::Kind::object: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        std::optional<json::Value> other = b.find(a.key_at(i));
        if (!other || !values_equal(a.value_at(i), *other)) return false;
      }
      return true;
    }
  }
  return false;
}

bool operands_equal(const Operand& a, const Operand& b) {
  if (a.tag == Operand::Tag::nothing || b.tag == Operand::Tag::nothing) return a.tag == b.tag;
  json::Kind k = a.kind();
  if (k != b.kind()) return false;
  switch (k) {
    case json::Kind::null:
      return true;
    case json::Kind::boolean:
      return a.boolean() == b.boolean();
    case json::Kind::number: {
      char ba[24], bb[24];
      return compare_numbers(a.number(ba), b.number(bb)) == 0;
    }
    case json::Kind::string:
      return a.string() == b.string();
    default:  // containers only come from nodes
      return values_equal(a.node, b.node);
  }
}

bool operand_less(const Operand& a, const Operand& b) {
  if (a.tag == Operand::Tag::nothing || b.tag == Operand::Tag::nothing) return false;
  json::Kind k = a.kind();
  if (k != b.kind()) return false;
  if (k == json::Kind::number) {
    char ba[24], bb[24];
    return compare_numbers(a.number(ba), b.number(bb)) < 0;
  }
  if (k == json::Kind::string) return a.string() < b.string();  // UTF-8 order is code point order
  return false;
}

}  // namespace

bool compare(const Operand& a, const Operand& b, CompareOp op) {
  switch (op) {
    case CompareOp::eq:
      return operands_equal(a, b);
    case CompareOp::ne:
      return !operands_equal(a, b);
    case CompareOp::lt:
      return operand_less(a, b);
    case CompareOp::le:
      return operand_less(a, b) || operands_equal(a, b);
    case CompareOp::gt:
      return operand_less(b, a);
    case CompareOp::ge:
      return operand_less(b, a) || operands_equal(a, b);
  }
  return false;
}

}  // namespace jsonpath::detail
