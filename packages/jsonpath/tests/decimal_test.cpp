// Number comparison by exact decimal value.
#include <gtest/gtest.h>

#include <string>

#include "../src/decimal.h"

namespace {

using jsonpath::detail::compare_numbers;

// expected holds -1, 0 or 1, the sign compare_numbers must give for a against b.
struct NumberCase {
  std::string a, b;
  int expected;  // sign of compare(a, b)
};

class CompareNumbersTest : public testing::TestWithParam<NumberCase> {};

// Reduces any int to -1, 0 or 1, since compare_numbers is checked only by its sign. For example,
// sign(-7) = 0 - 1 = -1.
int sign(int v) {
  return (v > 0) - (v < 0);
}

// Each pair is also checked swapped, with the expected sign negated. Equal pairs must give 0 in
// both orders.
TEST_P(CompareNumbersTest, ComparesByValue) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(sign(compare_numbers(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
  EXPECT_EQ(sign(compare_numbers(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
}

// Equal pairs differ only in spelling: "10e-1" is 10 × 10^-1 = 1, and "-0" equals "0". Large
// integers need every digit, since 9007199254740993 lies just past exact double range. Exponents
// reach far past double and 64-bit range, so they must be compared without expanding the digits.
// For example, "0.001e-99999999999999999997" is 1e-3 × 1e-99999999999999999997 =
// 1e-100000000000000000000.
INSTANTIATE_TEST_SUITE_P(
    Numbers, CompareNumbersTest,
    testing::Values(
        NumberCase{"1", "1.0", 0}, NumberCase{"1", "1e0", 0}, NumberCase{"1", "10e-1", 0},
        NumberCase{"1", "0.1E1", 0}, NumberCase{"100", "1e2", 0}, NumberCase{"-0", "0", 0},
        NumberCase{"-0.0", "0e5", 0}, NumberCase{"0", "0e-999999999999999999999", 0},
        NumberCase{"1.5", "1.50000", 0}, NumberCase{"0.05", "5e-2", 0}, NumberCase{"1", "2", -1},
        NumberCase{"-1", "1", -1}, NumberCase{"-2", "-1", -1}, NumberCase{"0.5", "1", -1},
        NumberCase{"-0.5", "0", -1}, NumberCase{"1.1", "1.11", -1}, NumberCase{"9", "10", -1},
        NumberCase{"0.99", "1", -1}, NumberCase{"-0.0", "0", 0}, NumberCase{"-0.25", "-0.2", -1},
        NumberCase{"100.5", "99.75", 1},
        NumberCase{"123456789012345678901.25", "123456789012345678901.5", -1},
        // 64-bit integers keep every digit.
        NumberCase{"9007199254740992", "9007199254740993", -1},
        NumberCase{"18446744073709551614", "18446744073709551615", -1},
        NumberCase{"-9223372036854775808", "-9223372036854775807", -1},
        NumberCase{"18446744073709551615", "1.8446744073709551615e19", 0},
        // Huge and tiny exponents, never expanded.
        NumberCase{"1e399", "1e400", -1}, NumberCase{"-1e400", "-1e399", -1},
        NumberCase{"0", "1e-999999999", -1}, NumberCase{"1e-999999999", "1e-999999998", -1},
        NumberCase{"1e99999999999999999998", "1e99999999999999999999", -1},
        NumberCase{"10e99999999999999999998", "1e99999999999999999999", 0},
        NumberCase{"1e-99999999999999999999", "1e-99999999999999999998", -1},
        NumberCase{"0.001e-99999999999999999997", "1e-100000000000000000000", 0},
        NumberCase{"1e1000000000000000000000000000000", "1", 1}));

}  // namespace
