// Operations that combine two values: equality and the four arithmetic
// combinations, whose result depends on the kinds of both operands.
#pragma once

#include <string>
#include <string_view>

#include "value/mixed.h"

namespace qv {

// The operators' error texts, each written once (the expression nodes raise
// the division ones, op_kernel.h). The compound division forms (`/:`, `%:`)
// have always ended theirs with a full stop; the plain forms never have.
namespace op_error {
inline constexpr char kCannotPlus[] = "Cannot plus";
inline constexpr char kCannotSubtract[] = "Cannot subtract";
inline constexpr char kCannotMultiply[] = "Cannot multiply";
inline constexpr char kCannotDivide[] = "Cannot divine";
inline constexpr char kDivisionByZeroClass[] = "DivisionByZeroException";
inline constexpr char kDivideByZero[] = "Cannot devide by zero";
inline constexpr char kDivideAssignByZero[] = "Cannot devide by zero.";
inline constexpr char kSyntaxErrorClass[] = "SyntaxErrorException";
inline constexpr char kUnknownOperator[] = "unknown operator";
}  // namespace op_error

// Value equality; not symmetric ("1" equals 1, 1 does not equal "1").
bool equals(const Mixed& l, const Mixed& r);
// n+n, s+n, n+s: number; s+s: joined string; a+a: append_all then a copy of l.
// Any other pair throws BareTextException op_error::kCannotPlus.
Mixed plus(Mixed& l, const Mixed& r);
Mixed subtract(const Mixed& l, const Mixed& r);
Mixed multiply(const Mixed& l, const Mixed& r);
// Like plus for a+a; a zero divisor follows the floating-point rules here.
Mixed divide(Mixed& l, const Mixed& r);
// Pushes copies of the source's values onto the target, then renumbers it.
void append_all(Mixed& target, const Mixed& source);
// The text without classic-locale white space at either end.
std::string trim(std::string_view text);

}  // namespace qv
