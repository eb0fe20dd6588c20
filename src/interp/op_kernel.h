// The operators' rules, each written once: what `+`, `%`, `<`, `&&`, `=`,
// `.`, `+:` ... compute from their operands.
//
// The expression nodes come in two sorts (eval.cpp): nodes specialised for
// operands read as numbers or truths, which never build the operands'
// values, and the general node, which has the operands' values. Both call
// the functions here; the value forms read the numbers or truths the rule
// needs and call the number forms. Everything is inline, so a specialised
// node compiles to the same code as if the rule were written in it.
//
// Their error texts are in value/operators.h (op_error), in one place.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "value/exceptions.h"
#include "value/mixed.h"
#include "value/operators.h"

namespace qv {

enum class Op : uint8_t {
  kIndex, kPlus, kMinus, kMul, kDiv, kMod, kPow, kAnd, kOr, kNot, kSame, kEqual,
  kLess, kLessEq, kGreater, kGreaterEq, kNotEqual, kIncrement, kDecrement,
  kPlusAssign, kMinusAssign, kMulAssign, kDivAssign, kModAssign, kConcat, kConcatAssign,
  kProperty,  // `>>` with a variable token on its right: property read
  kUnknown,
};

// Raises DivisionByZeroException `message` at the divisor's node.
[[noreturn, gnu::cold]] void zero_divisor(const char* message, const Mixed& divisor_node);

// A number truncated toward zero into 64 bits; NaN gives 0 and values out of
// range saturate (the plain conversion would be undefined for them).
inline int64_t truncate_to_int(double v) {
  if (std::isnan(v)) return 0;
  constexpr double kMax = 9223372036854775807.0;
  if (v >= kMax) return std::numeric_limits<int64_t>::max();
  if (v <= -kMax) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// Remainder of two integers; the divisor is not 0. A divisor of -1 always
// leaves 0 (the plain operation overflows for the smallest integer).
inline int64_t remainder_of(int64_t a, int64_t b) {
  if (b == -1) return 0;
  // The usual operands fit 32 bits, whose division is several times faster.
  if (a == static_cast<int32_t>(a) && b == static_cast<int32_t>(b))
    return static_cast<int32_t>(a) % static_cast<int32_t>(b);
  return a % b;
}

// The remainder by a fixed divisor d (2 <= d < 2^31) of a number that fits
// 32 bits, with two multiplications instead of a division (the divisor's
// reciprocal is worked out once, when the node is made). The same result as
// remainder_of(a, d).
class FixedDivisor {
 public:
  // Whether `v` is such a divisor.
  static bool fits(const Mixed& v) {
    if (!v.is_number()) return false;
    const double d = v.number();
    return d >= 2 && d < 2147483648.0 && d == static_cast<double>(static_cast<int64_t>(d));
  }
  explicit FixedDivisor(uint32_t d) : d_(d), m_(~uint64_t{0} / d + 1) {}
  // a % d with the sign of a, as the division would give it.
  int64_t remainder(int32_t a) const {
    const uint32_t u = a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
    const uint64_t low = m_ * u;
    const auto r = static_cast<int64_t>((static_cast<unsigned __int128>(low) * d_) >> 64);
    return a < 0 ? -r : r;
  }

 private:
  uint64_t d_;
  uint64_t m_;
};

// ---------------------------------------------------------------------------
// Number forms.

// `+ - * / % **` over the operands' numbers. The divisor is tested as the
// number the division uses; `divisor_node` places the error.
[[gnu::always_inline]] inline double arithmetic(Op op, double l, double r, const Mixed& divisor_node) {
  switch (op) {
    case Op::kPlus: return l + r;
    case Op::kMinus: return l - r;
    case Op::kMul: return l * r;
    case Op::kDiv:
      if (r == 0) zero_divisor(op_error::kDivideByZero, divisor_node);
      return l / r;
    case Op::kMod: {
      const int64_t b = truncate_to_int(r);
      if (b == 0) zero_divisor(op_error::kDivideByZero, divisor_node);
      return static_cast<double>(remainder_of(truncate_to_int(l), b));
    }
    default: return std::pow(l, r);
  }
}

// `%` by a divisor known to fit FixedDivisor: the same as arithmetic(kMod)
// with that divisor. False when `l` does not fit 32 bits (then arithmetic
// does the work).
[[gnu::always_inline]] inline bool remainder_by(const FixedDivisor& d, double l, double& out) {
  const int64_t a = truncate_to_int(l);
  if (a != static_cast<int32_t>(a)) return false;
  out = static_cast<double>(d.remainder(static_cast<int32_t>(a)));
  return true;
}

// Unary minus.
[[gnu::always_inline]] inline double negated(double v) { return -v; }

// `++` and `--`: before or after their operand, they yield the new number.
[[gnu::always_inline]] inline double stepped(Op op, double v) { return v + (op == Op::kIncrement ? 1 : -1); }

// `< <= > >= !=` over the operands' numbers.
[[gnu::always_inline]] inline bool compared(Op op, double l, double r) {
  switch (op) {
    case Op::kLess: return l < r;
    case Op::kLessEq: return l <= r;
    case Op::kGreater: return l > r;
    case Op::kGreaterEq: return l >= r;
    default: return l != r;
  }
}

// `&& || !` over the operands' truths (both operands are always evaluated:
// there is no short-circuit).
[[gnu::always_inline]] inline bool logical(Op op, bool l, bool r) {
  switch (op) {
    case Op::kAnd: return l && r;
    case Op::kOr: return l || r;
    default: return !l;
  }
}

// `=`: value equality; `==`: and the same kind.
[[gnu::always_inline]] inline bool equal_values(Op op, const Mixed& l, const Mixed& r) {
  // Two numbers, the usual case, are equal by their numbers under both.
  if (l.is_number() && r.is_number()) return l.number() == r.number();
  if (op == Op::kEqual) return equals(l, r);
  return equals(l, r) && l.tag() == r.tag();
}

// `=` and `==` of two numbers: equal by their numbers alone, and of the same
// kind.
[[gnu::always_inline]] inline bool equal_numbers(double l, double r) { return l == r; }

// ---------------------------------------------------------------------------
// Text forms.

// The text of a value appended to out (to_string without the temporary).
inline void append_text(std::string& out, const Mixed& v) {
  switch (v.tag()) {
    case 's': out += v.stored_text(); return;
    case 'n': out += format_number(v.number()); return;
    default: out += v.to_string(); return;
  }
}

// `.` and `.:`: the texts of both operands joined.
// Where a joined text is gathered before it becomes a value: a buffer the
// thread keeps, so that a join costs one allocation (its value's own) however
// it grew. A join gathered while another is (in a call among its parts) gets
// a buffer of its own.
inline thread_local std::string t_join_text;
inline constinit thread_local bool t_join_busy = false;
class JoinBuffer {
 public:
  JoinBuffer() : borrowed_(!t_join_busy) {
    if (borrowed_) {
      t_join_busy = true;
      t_join_text.clear();
      text_ = &t_join_text;
    } else {
      text_ = &own_;
    }
  }
  ~JoinBuffer() {
    if (!borrowed_) return;
    if (t_join_text.capacity() > (size_t{1} << 20)) std::string().swap(t_join_text);  // let a huge one go
    t_join_busy = false;
  }
  JoinBuffer(const JoinBuffer&) = delete;
  JoinBuffer& operator=(const JoinBuffer&) = delete;
  std::string& text() { return *text_; }

 private:
  std::string own_;
  std::string* text_;
  bool borrowed_;
};

inline Mixed concatenated(const Mixed& l, const Mixed& r) {
  JoinBuffer buffer;
  append_text(buffer.text(), l);
  append_text(buffer.text(), r);
  return Mixed(buffer.text());
}

// ---------------------------------------------------------------------------
// Value form: any operator but `[]` and `>>` applied to its operands'
// values. A missing operand "1" is the empty value. The general node (and
// anything without a specialised node) calls this; the specialised nodes call
// the number forms above, which this calls too.
inline Mixed operate(Op op, const Mixed& l, const Mixed& r, const Mixed& divisor_node) {
  switch (op) {
    case Op::kPlus: case Op::kMinus: case Op::kMul: case Op::kDiv: case Op::kMod: case Op::kPow:
      return Mixed(arithmetic(op, l.number(), r.number(), divisor_node));
    case Op::kLess: case Op::kLessEq: case Op::kGreater: case Op::kGreaterEq: case Op::kNotEqual:
      return Mixed(compared(op, l.number(), r.number()));
    case Op::kAnd: case Op::kOr: case Op::kNot:
      return Mixed(logical(op, l.truth(), r.truth()));
    case Op::kSame: case Op::kEqual: return Mixed(equal_values(op, l, r));
    case Op::kIncrement: case Op::kDecrement: return Mixed(stepped(op, l.number()));
    case Op::kPlusAssign: {
      Mixed left = l;  // plus appends to an array operand
      return plus(left, r);
    }
    case Op::kMinusAssign: return subtract(l, r);
    case Op::kMulAssign: return multiply(l, r);
    case Op::kDivAssign: {
      if (r.number() == 0) zero_divisor(op_error::kDivideAssignByZero, divisor_node);
      Mixed left = l;
      return divide(left, r);
    }
    case Op::kModAssign: {
      const int64_t b = r.to_int();
      if (b == 0) zero_divisor(op_error::kDivideAssignByZero, divisor_node);
      return Mixed(static_cast<double>(remainder_of(l.to_int(), b)));
    }
    case Op::kConcat:
    case Op::kConcatAssign: return concatenated(l, r);
    case Op::kIndex:
    case Op::kProperty:
    case Op::kUnknown: break;
  }
  throw_script_error_at(op_error::kSyntaxErrorClass, op_error::kUnknownOperator, divisor_node);
}

}  // namespace qv
