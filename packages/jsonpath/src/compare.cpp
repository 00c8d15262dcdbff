// Comparison of filter operands: equality of values and the ordering of numbers and strings.
#include "decimal.h"
#include "json/equal.h"
#include "operand.h"

namespace jsonpath::detail {
namespace {

bool values_equal(const json::Value& a, const json::Value& b) {
  return json::equal(
      a, b, [](std::string_view x, std::string_view y) { return compare_numbers(x, y) == 0; });
}

bool operands_equal(const Operand& a, const Operand& b) {
  // Nothing is equal only to nothing, so two absent operands compare equal, and an absent operand
  // never equals a present one.
  if (a.tag == Operand::Tag::nothing || b.tag == Operand::Tag::nothing) return a.tag == b.tag;
  json::Kind k = a.kind();
  // Operands of different kinds are never equal, for example 1 and "1".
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
      // The comparator passed in makes numbers inside arrays and objects compare by value, so [1]
      // equals [1.0].
      return values_equal(a.node, b.node);
  }
}

bool operand_less(const Operand& a, const Operand& b) {
  if (a.tag == Operand::Tag::nothing || b.tag == Operand::Tag::nothing) return false;
  json::Kind k = a.kind();
  // Values of different kinds have no order: 1 < "a" and "a" < 1 are both false.
  if (k != b.kind()) return false;
  if (k == json::Kind::number) {
    char ba[24], bb[24];
    return compare_numbers(a.number(ba), b.number(bb)) < 0;
  }
  if (k == json::Kind::string) return a.string() < b.string();  // UTF-8 order is code point order
  // Null, booleans and containers have no order, so le and ge hold for them only through equality.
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
      // For two absent operands, less is false but equal is true, so le yields true.
      return operand_less(a, b) || operands_equal(a, b);
    case CompareOp::gt:
      return operand_less(b, a);
    case CompareOp::ge:
      return operand_less(b, a) || operands_equal(a, b);
  }
  return false;
}

}  // namespace jsonpath::detail
