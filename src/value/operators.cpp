// equals, plus, subtract, multiply, divide and append_all: the operations
// whose result depends on the kinds of both operands.
#include "value/operators.h"

#include <cmath>

#include "value/exceptions.h"

namespace qv {

namespace {
inline bool is_ws(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
// Pairs among number and string, where each side contributes its number.
inline bool numeric_pair(const Mixed& l, const Mixed& r) {
  return (l.is_number() || l.is_string()) && (r.is_number() || r.is_string());
}
}  // namespace

// Strips space, tab, newline, vertical tab, form feed and carriage return from both ends; text
// made only of these gives an empty string because b meets e.
std::string trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && is_ws(text[b])) ++b;
  while (e > b && is_ws(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

bool equals(const Mixed& l, const Mixed& r) {
  const char a = l.tag(), b = r.tag();
  if (a == 's' && b == 's') return l.stored_text() == r.stored_text();
  if (a == 'n' && b == 'n') return l.number() == r.number();
  if (a == 'b' && b == 'b') return l.truth() == r.truth();
  // A string and a number match only when the trimmed text is exactly the number's formatted text.
  if (a == 's' && b == 'n') return trim(l.stored_text()) == format_number(r.number());
  // Any non-empty string counts as true here, so "0" equals true.
  if (a == 's' && b == 'b') return !l.stored_text().empty() == r.truth();
  if (a == 'n' && b == 'b') return (l.number() != 0) == r.truth();
  // Two arrays match when they have the same size and each entry of l has an equal value under the
  // same key in r.
  if (a == 'a' && b == 'a') {
    if (l.size() != r.size()) return false;
    for (const Entry& e : l.items())
      if (!equals(r.get(e.key), e.value)) return false;
    return true;
  }
  // An empty array matches "", 0 and false; any non-empty array matches true.
  if (a == 'a' && b == 's') return l.size() == 0 && r.stored_text().empty();
  if (a == 'a' && b == 'n') return l.size() == 0 && r.number() == 0;
  if (a == 'a' && b == 'b') return (l.size() > 0) == r.truth();
  // Any pairing not handled above returns false.
  return false;
}

// Each value of source is pushed onto target, so the keys of source are not kept.
void append_all(Mixed& target, const Mixed& source) {
  // Copy first: source may be the target itself.
  Mixed src(source);
  for (const Entry& e : src.items()) target.push(e.value);
  target.reset_keys();
}

Mixed plus(Mixed& l, const Mixed& r) {
  // Two strings are joined before the numeric test, so "1" plus "2" gives "12", not 3.
  if (l.is_string() && r.is_string()) return Mixed(std::string(l.stored_text()).append(r.stored_text()));
  if (numeric_pair(l, r)) return Mixed(l.number() + r.number());
  if (l.is_array() && r.is_array()) {
    // The arrays are merged into l itself, and l is then returned as the result.
    append_all(l, r);
    return l;
  }
  throw BareTextException{op_error::kCannotPlus};
}

Mixed subtract(const Mixed& l, const Mixed& r) {
  if (numeric_pair(l, r)) return Mixed(l.number() - r.number());
  throw BareTextException{op_error::kCannotSubtract};
}

Mixed multiply(const Mixed& l, const Mixed& r) {
  if (numeric_pair(l, r)) return Mixed(l.number() * r.number());
  throw BareTextException{op_error::kCannotMultiply};
}

Mixed divide(Mixed& l, const Mixed& r) {
  if (numeric_pair(l, r)) return Mixed(l.number() / r.number());
  if (l.is_array() && r.is_array()) {
    append_all(l, r);
    return l;
  }
  throw BareTextException{op_error::kCannotDivide};
}

}  // namespace qv
