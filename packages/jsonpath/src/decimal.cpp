// Exact decimal numbers for comparisons: big integers and decimal exponents.
#include "decimal.h"

#include <cstdint>
#include <string>

namespace jsonpath::detail {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// A signed integer of any size: sign and magnitude digits without leading zeros.
struct BigInt {
  int sign = 0;  // -1, 0, 1
  std::string digits;
};

int compare_magnitude(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compare_big(const BigInt& a, const BigInt& b) {
  if (a.sign != b.sign) return a.sign < b.sign ? -1 : 1;
  return a.sign * compare_magnitude(a.digits, b.digits);
}

BigInt big_from(std::int64_t v) {
  BigInt r;
  if (v == 0) return r;
  r.sign = v < 0 ? -1 : 1;
  std::uint64_t m = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  r.digits = std::to_string(m);
  return r;
}

// |digits| + m or |digits| - m (requires |digits| >= m), on decimal strings.
std::string add_magnitude(const std::string& digits, std::uint64_t m, bool subtract) {
  std::string r = digits;
  int carry = 0;
  for (std::size_t i = r.size(); i-- > 0;) {
    int d = (r[i] - '0') +
            (subtract ? -(static_cast<int>(m % 10) + carry) : static_cast<int>(m % 10) + carry);
    m /= 10;
    carry = 0;
    if (d < 0) {
      d += 10;
      carry = 1;
    } else if (d > 9) {
      d -= 10;
      carry = 1;
    }
    r[i] = static_cast<char>('0' + d);
    if (m == 0 && carry == 0) break;
  }
  if (carry) r.insert(r.begin(), '1');
  std::size_t nz = r.find_first_not_of('0');
  return nz == std::string::npos ? std::string() : r.substr(nz);
}

// A number as sign, significant digits d1 d2 ... dn (first and last non-zero) and exponent E,
// meaning 0.d1d2...dn x 10^E. The digits stay in the text; they are read through digit().
struct Decimal {
  int sign = 0;  // 0 for zero
  std::string_view int_part, frac_part;
  std::size_t first = 0;  // index of d1 within int_part + frac_part
  std::size_t count = 0;  // n
  bool big_exponent = false;
  std::int64_t exponent = 0;  // E, when !big_exponent
  BigInt big;                 // E, when big_exponent

  char digit(std::size_t i) const {
    std::size_t k = first + i;
    return k < int_part.size() ? int_part[k] : frac_part[k - int_part.size()];
  }
  BigInt exponent_big() const { return big_exponent ? big : big_from(exponent); }
};

Decimal parse_decimal(std::string_view t) {
  Decimal d;
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && t[i] == '-') {
    negative = true;
    ++i;
  }
  std::size_t s = i;
  while (i < t.size() && is_digit(t[i])) ++i;
  d.int_part = t.substr(s, i - s);
  if (i < t.size() && t[i] == '.') {
    s = ++i;
    while (i < t.size() && is_digit(t[i])) ++i;
    d.frac_part = t.substr(s, i - s);
  }
  bool exp_negative = false;
  std::string_view exp_digits;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) exp_negative = t[i++] == '-';
    s = i;
    while (i < t.size() && is_digit(t[i])) ++i;
    exp_digits = t.substr(s, i - s);
  }
  if (i != t.size()) return {};  // not a number text: zero

  std::size_t total = d.int_part.size() + d.frac_part.size();
  std::size_t lead = 0;
  while (lead < total && (lead < d.int_part.size() ? d.int_part[lead]
                                                   : d.frac_part[lead - d.int_part.size()]) == '0')
    ++lead;
  if (lead == total) return d;  // zero, whatever its sign or exponent
  std::size_t last = total;
  while ((last - 1 < d.int_part.size() ? d.int_part[last - 1]
                                       : d.frac_part[last - 1 - d.int_part.size()]) == '0')
    --last;
  d.sign = negative ? -1 : 1;
  d.first = lead;
  d.count = last - lead;

  // E = (digits before the point that are significant) + written exponent.
  std::int64_t adjust =
      static_cast<std::int64_t>(d.int_part.size()) - static_cast<std::int64_t>(lead);
  std::size_t nz = exp_digits.find_first_not_of('0');
  exp_digits = nz == std::string_view::npos ? std::string_view() : exp_digits.substr(nz);
  if (exp_digits.size() <= 18) {
    std::int64_t e = 0;
    for (char c : exp_digits) e = e * 10 + (c - '0');
    d.exponent = (exp_negative ? -e : e) + adjust;
  } else {
    // |written exponent| >= 10^18 exceeds |adjust| (bounded by the text length): the sum keeps
    // the written exponent's sign.
    d.big_exponent = true;
    d.big.sign = exp_negative ? -1 : 1;
    bool same_sign = (adjust < 0) == exp_negative || adjust == 0;
    std::uint64_t m =
        adjust < 0 ? 0 - static_cast<std::uint64_t>(adjust) : static_cast<std::uint64_t>(adjust);
    d.big.digits = add_magnitude(std::string(exp_digits), m, !same_sign);
  }
  return d;
}

// Plain integers of at most 18 digits, the common case, without the general machinery.
bool small_integer(std::string_view t, std::int64_t& out) {
  std::size_t i = t.size() > 0 && t[0] == '-' ? 1 : 0;
  if (t.size() == i || t.size() - i > 18) return false;
  std::int64_t v = 0;
  for (std::size_t k = i; k < t.size(); ++k) {
    if (!is_digit(t[k])) return false;
    v = v * 10 + (t[k] - '0');
  }
  out = i ? -v : v;
  return true;
}

// Numbers without exponent, split into sign, integer digits without leading zeros and fraction
// digits without trailing zeros: compared digit-wise, exactly, at any length.
struct Plain {
  int sign = 0;
  std::string_view int_part, frac_part;
};

bool plain_decimal(std::string_view t, Plain& p) {
  std::size_t i = t.size() > 0 && t[0] == '-' ? 1 : 0;
  std::size_t s = i;
  while (i < t.size() && is_digit(t[i])) ++i;
  if (i == s) return false;
  p.int_part = t.substr(s, i - s);
  if (i < t.size()) {
    if (t[i] != '.') return false;
    std::size_t f = ++i;
    while (i < t.size() && is_digit(t[i])) ++i;
    if (i != t.size()) return false;
    p.frac_part = t.substr(f);
  }
  while (!p.int_part.empty() && p.int_part.front() == '0') p.int_part.remove_prefix(1);
  while (!p.frac_part.empty() && p.frac_part.back() == '0') p.frac_part.remove_suffix(1);
  p.sign = p.int_part.empty() && p.frac_part.empty() ? 0 : (s == 1 ? -1 : 1);
  return true;
}

int compare_plain(const Plain& a, const Plain& b) {
  if (a.sign != b.sign) return a.sign < b.sign ? -1 : 1;
  int magnitude = 0;
  if (a.int_part.size() != b.int_part.size()) {
    magnitude = a.int_part.size() < b.int_part.size() ? -1 : 1;
  } else if (int c = a.int_part.compare(b.int_part)) {
    magnitude = c < 0 ? -1 : 1;
  } else if (int f = a.frac_part.compare(b.frac_part)) {
    magnitude = f < 0 ? -1 : 1;
  }
  return a.sign * magnitude;
}

}  // namespace

int compare_numbers(std::string_view a, std::string_view b) {
  std::int64_t x = 0, y = 0;
  if (small_integer(a, x) && small_integer(b, y)) return x < y ? -1 : (x > y ? 1 : 0);
  Plain pa, pb;
  if (plain_decimal(a, pa) && plain_decimal(b, pb)) return compare_plain(pa, pb);

  Decimal da = parse_decimal(a), db = parse_decimal(b);
  if (da.sign != db.sign) return da.sign < db.sign ? -1 : 1;
  if (da.sign == 0) return 0;
  int magnitude = 0;
  if (!da.big_exponent && !db.big_exponent) {
    if (da.exponent != db.exponent) magnitude = da.exponent < db.exponent ? -1 : 1;
  } else {
    magnitude = compare_big(da.exponent_big(), db.exponent_big());
  }
  if (magnitude == 0) {
    std::size_t n = da.count < db.count ? da.count : db.count;
    for (std::size_t i = 0; i < n && magnitude == 0; ++i) {
      char ca = da.digit(i), cb = db.digit(i);
      if (ca != cb) magnitude = ca < cb ? -1 : 1;
    }
    if (magnitude == 0 && da.count != db.count) magnitude = da.count < db.count ? -1 : 1;
  }
  return da.sign * magnitude;
}

}  // namespace jsonpath::detail
