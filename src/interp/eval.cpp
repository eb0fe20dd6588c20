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

// A concatenation result: a string built by the plain string assignment, so
// its number is 0 and it is false as a condition, unlike a string literal.
Mixed concatenated(const Mixed& l, const Mixed& r) {
  Mixed v;
  v.assign_string(l.to_string() + r.to_string());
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

Mixed FaultExpr::eval() const { throw InternalException{message_}; }

Mixed UnsupportedExpr::eval() const {
  throw_script_error_at("SyntaxErrorException", "unsupported expr", node());
}

// qv_do: evaluates operand "0", then operand "1" (always both before the
// operator is applied: there is no short-circuit), then applies the operator.
Mixed OpExpr::eval() const {
  check_stack(node());
  Mixed l = left_->eval();
  if (op_ == Op::kProperty) return std::as_const(l).get("properties").get(property_);
  const Mixed r = right_ ? right_->eval() : Mixed();
  auto divisor_is_zero = [&] { return r.to_float() == 0.0f; };
  switch (op_) {
    case Op::kIndex:
      if (l.is_array())
        if (const Mixed* e = std::as_const(l).find(r.to_string())) return *e;
      throw_script_error_at("IndexOutOfBoundsException", "Cannot find element.", right_node_);
    case Op::kPlus: return Mixed(l.number() + r.number());
    case Op::kMinus:
      if (position_ == 0 && !right_) return Mixed(-static_cast<double>(l.to_float()));
      return Mixed(l.number() - r.number());
    case Op::kMul: return Mixed(l.number() * r.number());
    case Op::kDiv:
      if (divisor_is_zero())
        throw_script_error_at("DivisionByZeroException", "Cannot devide by zero", right_node_);
      return Mixed(l.number() / r.number());
    case Op::kMod: {
      int64_t b = truncate_to_int(r.number());
      if (b == 0)
        throw_script_error_at("DivisionByZeroException", "Cannot devide by zero", right_node_);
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
    case Op::kIncrement:
    case Op::kDecrement: {
      // Before or after its operand, the expression yields the new number.
      Mixed v(l.number() + (op_ == Op::kIncrement ? 1 : -1));
      target_->assign_var(v);
      return v;
    }
    case Op::kPlusAssign:
    case Op::kMinusAssign:
    case Op::kMulAssign:
    case Op::kDivAssign:
    case Op::kModAssign:
    case Op::kConcatAssign: {
      Mixed v;
      switch (op_) {
        case Op::kPlusAssign: v = plus(l, r); break;
        case Op::kMinusAssign: v = subtract(l, r); break;
        case Op::kMulAssign: v = multiply(l, r); break;
        case Op::kDivAssign:
          if (divisor_is_zero())
            throw_script_error_at("DivisionByZeroException", "Cannot devide by zero.", right_node_);
          v = divide(l, r);
          break;
        case Op::kModAssign: {
          int64_t b = r.to_int();
          if (b == 0)
            throw_script_error_at("DivisionByZeroException", "Cannot devide by zero.", right_node_);
          v = Mixed(static_cast<double>(remainder_of(l.to_int(), b)));
          break;
        }
        default: v = concatenated(l, r); break;
      }
      target_->assign_var(v);
      return v;
    }
    case Op::kConcat: return concatenated(l, r);
    case Op::kProperty:
    case Op::kUnknown: break;
  }
  throw_script_error_at("SyntaxErrorException", "unknown operator", right_node_);
}

Mixed ArrayLitExpr::eval() const {
  Mixed array;
  for (const ExprPtr& e : elements_) array.push(e->eval());
  return array;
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

Mixed eval_array_literal(const Mixed& node) { return compile_expr(node)->eval(); }

Mixed qv_eval(const Mixed& node) { return compile_expr(node)->eval(); }

}  // namespace qv
