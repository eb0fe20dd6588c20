// Expression evaluation: qv_do (one operator applied to its operands),
// find_first_operator, array literals and the inline condition.
#include "interp/eval.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>

#include "interp/state.h"
#include "value/exceptions.h"
#include "value/operators.h"

namespace qv {

namespace {
// A number truncated toward zero into 64 bits; NaN gives 0 and values out of
// range saturate (the plain conversion would be undefined for them).
int64_t truncate_to_int(double v) {
  if (std::isnan(v)) return 0;
  constexpr double kMax = 9223372036854775807.0;
  if (v >= kMax) return std::numeric_limits<int64_t>::max();
  if (v <= -kMax) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// Remainder of two integers; the divisor is not 0. A divisor of -1 always
// leaves 0 (the plain operation overflows for the smallest integer).
int64_t remainder_of(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

// The text of a value appended to out (to_string without the temporary).
void append_text(std::string& out, const Mixed& v) {
  switch (v.tag()) {
    case 's': out += v.stored_text(); return;
    case 'n': out += format_number(v.number()); return;
    default: out += v.to_string(); return;
  }
}

// A concatenation result: a string built by the plain string assignment, so
// its number is 0 and it is false as a condition, unlike a string literal.
Mixed concatenated(const Mixed& l, const Mixed& r) {
  std::string text;
  text.reserve((l.is_string() ? l.stored_text().size() : 16) +
               (r.is_string() ? r.stored_text().size() : 16));
  append_text(text, l);
  append_text(text, r);
  Mixed v;
  v.assign_string(std::move(text));
  return v;
}
}  // namespace

Op operator_from_text(const std::string& text) {
  static const std::unordered_map<std::string, Op> ops = {
      {"[]", Op::kIndex},         {"+", Op::kPlus},          {"-", Op::kMinus},
      {"*", Op::kMul},            {"/", Op::kDiv},           {"%", Op::kMod},
      {"**", Op::kPow},           {"&&", Op::kAnd},          {"||", Op::kOr},
      {"!", Op::kNot},            {"==", Op::kSame},         {"=", Op::kEqual},
      {"<", Op::kLess},           {"<=", Op::kLessEq},       {">", Op::kGreater},
      {">=", Op::kGreaterEq},     {"!=", Op::kNotEqual},     {"++", Op::kIncrement},
      {"--", Op::kDecrement},     {"+:", Op::kPlusAssign},   {"-:", Op::kMinusAssign},
      {"*:", Op::kMulAssign},     {"/:", Op::kDivAssign},    {"%:", Op::kModAssign},
      {".", Op::kConcat},         {".:", Op::kConcatAssign},
  };
  auto it = ops.find(text);
  return it == ops.end() ? Op::kUnknown : it->second;
}

bool is_assigning(Op op) {
  switch (op) {
    case Op::kIncrement: case Op::kDecrement: case Op::kPlusAssign: case Op::kMinusAssign:
    case Op::kMulAssign: case Op::kDivAssign: case Op::kModAssign: case Op::kConcatAssign:
      return true;
    default:
      return false;
  }
}

Mixed FaultExpr::eval() const { throw InternalException{message_}; }

Mixed UnsupportedExpr::eval() const {
  throw_script_error_at("SyntaxErrorException", "unsupported expr", node());
}

OpExpr::OpExpr(Mixed node, Parts parts) : Expr(std::move(node)), p_(std::move(parts)) {
  right_pure_ = !p_.right || p_.right->is_pure();
  pure_ = !is_assigning(p_.op) && p_.left->is_pure() && right_pure_;
}

// qv_do: evaluates operand "0", then operand "1" (always both before the
// operator is applied: there is no short-circuit), then applies the operator.
// An operand that is a variable or a literal is read where it is stored
// instead of being copied; operand "0" only when evaluating operand "1"
// cannot change it.
Mixed OpExpr::eval() const {
  check_stack(node());
  Mixed left_copy;
  const Mixed* l = right_pure_ ? p_.left->peek() : nullptr;
  if (!l) {
    left_copy = p_.left->eval();
    l = &left_copy;
  }
  if (p_.op == Op::kProperty) return l->get("properties").get(p_.property);
  static const Mixed kNone;
  Mixed right_copy;
  const Mixed* r = &kNone;
  if (p_.right) {
    r = p_.right->peek();
    if (!r) {
      right_copy = p_.right->eval();
      r = &right_copy;
    }
  }
  if (!is_assigning(p_.op)) return apply(*l, *r);
  Mixed v = apply(*l, *r);
  p_.target->assign_var(v, !p_.whole_statement);
  return v;
}

Mixed OpExpr::apply(const Mixed& l, const Mixed& r) const {
  auto divisor_is_zero = [&] { return r.to_float() == 0.0f; };
  auto zero_divisor = [&](const char* message) {
    throw_script_error_at("DivisionByZeroException", message, p_.right_node);
  };
  switch (p_.op) {
    case Op::kIndex:
      if (l.is_array())
        if (const Mixed* e = l.find(r.to_string())) return *e;
      throw_script_error_at("IndexOutOfBoundsException", "Cannot find element.", p_.right_node);
    case Op::kPlus: return Mixed(l.number() + r.number());
    case Op::kMinus:
      if (p_.position == 0 && !p_.right) return Mixed(-static_cast<double>(l.to_float()));
      return Mixed(l.number() - r.number());
    case Op::kMul: return Mixed(l.number() * r.number());
    case Op::kDiv:
      if (divisor_is_zero()) zero_divisor("Cannot devide by zero");
      return Mixed(l.number() / r.number());
    case Op::kMod: {
      int64_t b = truncate_to_int(r.number());
      if (b == 0) zero_divisor("Cannot devide by zero");
      return Mixed(static_cast<double>(remainder_of(truncate_to_int(l.number()), b)));
    }
    case Op::kPow: return Mixed(std::pow(l.number(), r.number()));
    case Op::kAnd: return Mixed(l.truth() && r.truth());
    case Op::kOr: return Mixed(l.truth() || r.truth());
    case Op::kNot: return Mixed(!l.truth());
    case Op::kSame: return Mixed(equals(l, r) && l.tag() == r.tag());
    case Op::kEqual: return Mixed(equals(l, r));
    case Op::kLess: return Mixed(l.number() < r.number());
    case Op::kLessEq: return Mixed(l.number() <= r.number());
    case Op::kGreater: return Mixed(l.number() > r.number());
    case Op::kGreaterEq: return Mixed(l.number() >= r.number());
    case Op::kNotEqual: return Mixed(l.number() != r.number());
    // ++ and --: before or after their operand, they yield the new number.
    case Op::kIncrement: return Mixed(l.number() + 1);
    case Op::kDecrement: return Mixed(l.number() - 1);
    case Op::kPlusAssign: {
      Mixed left = l;  // plus appends to an array operand
      return plus(left, r);
    }
    case Op::kMinusAssign: return subtract(l, r);
    case Op::kMulAssign: return multiply(l, r);
    case Op::kDivAssign: {
      if (divisor_is_zero()) zero_divisor("Cannot devide by zero.");
      Mixed left = l;
      return divide(left, r);
    }
    case Op::kModAssign: {
      int64_t b = r.to_int();
      if (b == 0) zero_divisor("Cannot devide by zero.");
      return Mixed(static_cast<double>(remainder_of(l.to_int(), b)));
    }
    case Op::kConcat:
    case Op::kConcatAssign: return concatenated(l, r);
    case Op::kProperty:
    case Op::kUnknown: break;
  }
  throw_script_error_at("SyntaxErrorException", "unknown operator", p_.right_node);
}

Mixed ArrayLitExpr::eval() const {
  Mixed array;
  for (const ExprPtr& e : elements_) array.push(e->eval());
  return array;
}

bool ArrayLitExpr::is_pure() const {
  for (const ExprPtr& e : elements_)
    if (!e->is_pure()) return false;
  return true;
}

Mixed InlineIfExpr::eval() const {
  return condition_->eval().truth() ? if_true_->eval() : if_false_->eval();
}

Mixed find_first_operator(const Mixed& expr) {
  const Mixed& body = expr.get("body");
  Mixed rest;
  const Entry* op = nullptr;
  for (const Entry& e : body.items()) {
    const Mixed* type = e.value.find("type");
    if (!op && type && type->text_equals("operator")) {
      op = &e;
      continue;
    }
    rest.push(e.value);
  }
  if (!op) return Mixed();
  Mixed match;
  match.set("operator", Mixed(op->value.node_name()));
  match.set("expr", std::move(rest));
  match.set("opt_pos", Mixed(op->key));
  return match;
}


}  // namespace qv
