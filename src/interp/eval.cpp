// Expression evaluation: qv_do (one operator applied to its operands),
// find_first_operator, array literals and the inline condition.
#include "interp/eval.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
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
int64_t remainder_of(int64_t a, int64_t b) {
  if (b == -1) return 0;
  // The usual operands fit 32 bits, whose division is several times faster.
  if (a == static_cast<int32_t>(a) && b == static_cast<int32_t>(b))
    return static_cast<int32_t>(a) % static_cast<int32_t>(b);
  return a % b;
}

// The text of a value appended to out (to_string without the temporary).
void append_text(std::string& out, const Mixed& v) {
  switch (v.tag()) {
    case 's': out += v.stored_text(); return;
    case 'n': out += format_number(v.number()); return;
    default: out += v.to_string(); return;
  }
}

Mixed concatenated(const Mixed& l, const Mixed& r) {
  std::string text;
  if (l.is_string() && r.is_string()) text.reserve(l.stored_text().size() + r.stored_text().size());
  append_text(text, l);
  append_text(text, r);
  return Mixed(std::move(text));
}

// The value of an operand: read where it is stored when it can be, else
// evaluated into `copy`.
const Mixed& operand(const Expr& e, Mixed& copy) {
  if (const Mixed* v = e.peek()) return *v;
  copy = e.eval();
  return copy;
}

[[noreturn]] void zero_divisor(const char* message, const Mixed& position) {
  throw_script_error_at("DivisionByZeroException", message, position);
}

// ---------------------------------------------------------------------------
// Operators computed from their operands' numbers.

// An operand read for its number. A variable or a literal, the usual
// operands, is read here directly instead of through its node's virtual call
// (a literal's number is worked out once); anything else asks its node.
class NumOperand {
 public:
  explicit NumOperand(const Expr* e) : e_(e) {
    if (const auto* v = dynamic_cast<const VarExpr*>(e)) {
      var_ = v->id();
    } else if (const auto* c = dynamic_cast<const ConstExpr*>(e)) {
      constant_ = c->number();
      literal_ = true;
    }
  }
  [[gnu::always_inline]] double operator()() const {
    if (var_ >= 0) return get_value(var_, e_->node()).number();
    if (literal_) return constant_;
    return e_->number();
  }

 private:
  const Expr* e_;  // null for a missing operand (never read)
  int var_ = -1;
  bool literal_ = false;
  double constant_ = 0;
};

// The remainder by a fixed divisor d (2 <= d < 2^31) of a number that fits
// 32 bits, with two multiplications instead of a division (the divisor's
// reciprocal is worked out once, when the node is made).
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

class ArithExpr final : public Expr {
 public:
  ArithExpr(Mixed node, OpParts p)
      : Expr(std::move(node)), p_(std::move(p)), left_(p_.left.get()), right_(p_.right.get()) {
    if (p_.op == Op::kMod)
      if (const auto* literal = dynamic_cast<const ConstExpr*>(p_.right.get()))
        if (FixedDivisor::fits(*literal->peek()))
          divisor_.emplace(static_cast<uint32_t>(literal->peek()->number()));
  }
  Mixed eval() const override { return Mixed(number()); }
  double number() const override {
    check_stack(node());
    const double l = left_();
    switch (p_.op) {
      case Op::kPlus: return l + right_();
      case Op::kMinus: return l - right_();
      case Op::kMul: return l * right_();
      case Op::kDiv: {
        // The divisor is tested as the number the division uses.
        const double r = right_();
        if (r == 0) zero_divisor("Cannot devide by zero", p_.right_node);
        return l / r;
      }
      case Op::kMod: {
        if (divisor_) {
          const int64_t a = truncate_to_int(l);
          if (a == static_cast<int32_t>(a))
            return static_cast<double>(divisor_->remainder(static_cast<int32_t>(a)));
        }
        int64_t b = truncate_to_int(right_());
        if (b == 0) zero_divisor("Cannot devide by zero", p_.right_node);
        return static_cast<double>(remainder_of(truncate_to_int(l), b));
      }
      default: return std::pow(l, right_());
    }
  }
  bool truth() const override { return number() > 0; }
  void run() const override { number(); }
  bool yields_number() const override { return true; }
  bool is_pure() const override { return p_.left->is_pure() && p_.right->is_pure(); }

 private:
  OpParts p_;
  NumOperand left_, right_;
  std::optional<FixedDivisor> divisor_;  // `% literal`: the literal's reciprocal
};

// Unary minus: the operand's number, negated.
class NegateExpr final : public Expr {
 public:
  NegateExpr(Mixed node, ExprPtr operand) : Expr(std::move(node)), operand_(std::move(operand)) {}
  Mixed eval() const override { return Mixed(number()); }
  double number() const override {
    check_stack(node());
    return -operand_->number();
  }
  bool truth() const override { return number() > 0; }
  void run() const override { number(); }
  bool yields_number() const override { return true; }
  bool is_pure() const override { return operand_->is_pure(); }

 private:
  ExprPtr operand_;
};

// ++ and --: the operand's number plus or minus one, stored back; before or
// after the operand, the value is the new number.
class StepExpr final : public Expr {
 public:
  StepExpr(Mixed node, OpParts p) : Expr(std::move(node)), p_(std::move(p)), operand_(p_.left.get()) {}
  Mixed eval() const override {
    Mixed v(next());
    p_.target->assign_var(v, !p_.whole_statement);
    return v;
  }
  double number() const override { return eval().number(); }
  void run() const override {
    // A variable holding a number steps where it lies.
    if (Mixed* slot = p_.target->existing_number()) {
      check_stack(node());
      *slot = Mixed(stepped(slot->number()));
      p_.target->note_assigned(*slot, !p_.whole_statement);
      return;
    }
    p_.target->assign_var(Mixed(next()), !p_.whole_statement);
  }
  bool yields_number() const override { return true; }

 private:
  double next() const {
    check_stack(node());
    return stepped(operand_());
  }
  double stepped(double v) const { return v + (p_.op == Op::kIncrement ? 1 : -1); }
  OpParts p_;
  NumOperand operand_;
};

// Comparisons of numbers and the logical operators (both operands are always
// evaluated: there is no short-circuit).
class TestExpr final : public Expr {
 public:
  TestExpr(Mixed node, OpParts p)
      : Expr(std::move(node)), p_(std::move(p)), left_(p_.left.get()), right_(p_.right.get()) {}
  Mixed eval() const override { return Mixed(truth()); }
  double number() const override { return truth() ? 1 : 0; }
  bool truth() const override {
    check_stack(node());
    switch (p_.op) {
      case Op::kAnd: {
        const bool l = p_.left->truth();
        return p_.right->truth() && l;
      }
      case Op::kOr: {
        const bool l = p_.left->truth();
        return p_.right->truth() || l;
      }
      case Op::kNot: return !p_.left->truth();
      default: break;
    }
    const double l = left_();
    const double r = right_();
    switch (p_.op) {
      case Op::kLess: return l < r;
      case Op::kLessEq: return l <= r;
      case Op::kGreater: return l > r;
      case Op::kGreaterEq: return l >= r;
      default: return l != r;
    }
  }
  void run() const override { truth(); }
  bool is_pure() const override { return p_.left->is_pure() && (!p_.right || p_.right->is_pure()); }

 private:
  OpParts p_;
  NumOperand left_, right_;  // for the comparisons
};

// "=" and "==": value equality (and, for "==", the same kind).
class EqualityExpr final : public Expr {
 public:
  EqualityExpr(Mixed node, OpParts p)
      : Expr(std::move(node)), p_(std::move(p)), left_(p_.left.get()), right_(p_.right.get()) {
    right_pure_ = p_.right->is_pure();
    numbers_ = p_.left->yields_number() && p_.right->yields_number();
  }
  Mixed eval() const override { return Mixed(truth()); }
  double number() const override { return truth() ? 1 : 0; }
  bool truth() const override {
    check_stack(node());
    // Two numbers are equal by their numbers alone, and of the same kind.
    if (numbers_) {
      const double l = left_();
      return l == right_();
    }
    // Operand "0" is read in place only when evaluating operand "1" cannot
    // change it.
    if (right_pure_)
      if (const Mixed* l = p_.left->peek()) return compare(*l);
    const Mixed l = p_.left->eval();
    return compare(l);
  }
  void run() const override { truth(); }
  bool is_pure() const override { return p_.left->is_pure() && right_pure_; }

 private:
  bool compare(const Mixed& l) const {
    Mixed right_copy;
    const Mixed& r = operand(*p_.right, right_copy);
    if (p_.op == Op::kEqual) return equals(l, r);
    return equals(l, r) && l.tag() == r.tag();
  }

  OpParts p_;
  NumOperand left_, right_;  // when both operands yield numbers
  bool right_pure_;
  bool numbers_;  // both operands always yield numbers
};

// "[]": the element of operand "0" under the text of operand "1". Reading it
// in place avoids copying the container (and, for a nested index, every
// level of it).
class IndexExpr final : public Expr {
 public:
  IndexExpr(Mixed node, OpParts p) : Expr(std::move(node)), p_(std::move(p)) {
    right_pure_ = p_.right->is_pure();
  }
  Mixed eval() const override {
    check_stack(node());
    if (right_pure_)
      if (const Mixed* container = p_.left->peek()) return element_of(*container);
    const Mixed container = p_.left->eval();
    return element_of(container);
  }
  // Only where operand "0" itself can be read in place; nothing is evaluated
  // before that is known, so a nullptr leaves eval all the work.
  const Mixed* peek() const override {
    if (!right_pure_) return nullptr;
    check_stack(node());
    const Mixed* container = p_.left->peek();
    return container ? &element_of(*container) : nullptr;
  }
  bool is_pure() const override { return p_.left->is_pure() && right_pure_; }

 private:
  const Mixed& element_of(const Mixed& container) const {
    // The key is read where it is stored when it can be (a variable, a
    // literal), so the usual index builds no value at all.
    if (const Mixed* key = p_.right->peek()) return element_at(container, *key);
    const Mixed key = p_.right->eval();
    return element_at(container, key);
  }
  // A whole non-negative number reads a list's slot by its position; any
  // other key goes by its text.
  const Mixed& element_at(const Mixed& container, const Mixed& key) const {
    if (container.is_array()) {
      long long position;
      const Mixed* e;
      if (key_position(key, position)) {
        e = container.find_position(position);
      } else {
        KeyText text;
        e = container.find(text.of(key));
      }
      if (e) return *e;
    }
    throw_script_error_at("IndexOutOfBoundsException", "Cannot find element.", p_.right_node);
  }

  OpParts p_;
  bool right_pure_;
};

// ".": the texts of both operands joined, a string like any other: its number
// is the numeric prefix of the text and its truth that of the text. The text
// is built directly from the operands' texts (a nested join appends into the
// same text), and a use of the number or the truth alone builds no value.
class ConcatExpr final : public Expr {
 public:
  ConcatExpr(Mixed node, OpParts p) : Expr(std::move(node)), p_(std::move(p)) {
    right_pure_ = p_.right->is_pure();
  }
  Mixed eval() const override {
    std::string text;
    append_text(text);
    return Mixed(std::move(text));
  }
  bool truth() const override {
    std::string text;
    append_text(text);
    return text_truth(text);
  }
  double number() const override {
    std::string text;
    append_text(text);
    return text_number(text);
  }
  void run() const override {
    std::string text;
    append_text(text);
  }
  // Operand "0" is evaluated first, then operand "1"; when evaluating "1"
  // could change what "0" reads, "0" is taken as a value first.
  void append_text(std::string& out) const override {
    check_stack(node());
    if (right_pure_) {
      p_.left->append_text(out);
      p_.right->append_text(out);
      return;
    }
    const Mixed l = p_.left->eval();
    const Mixed r = p_.right->eval();
    qv::append_text(out, l);
    qv::append_text(out, r);
  }
  bool is_pure() const override { return p_.left->is_pure() && right_pure_; }

 private:
  OpParts p_;
  bool right_pure_;
};

// The other operators, applied to their operands' values (qv_do).
class OpExpr final : public Expr {
 public:
  OpExpr(Mixed node, OpParts parts) : Expr(std::move(node)), p_(std::move(parts)) {
    right_pure_ = !p_.right || p_.right->is_pure();
    pure_ = !is_assigning(p_.op) && p_.left->is_pure() && right_pure_;
  }
  Mixed eval() const override { return evaluate(true); }
  void run() const override { evaluate(false); }
  bool is_pure() const override { return pure_; }

 private:
  Mixed evaluate(bool want_value) const;
  Mixed apply(const Mixed& l, const Mixed& r) const;
  bool append_in_place(bool want_value, Mixed& result) const;

  OpParts p_;
  bool right_pure_;  // operand "0" may be read in place while "1" is evaluated
  bool pure_;
};

// qv_do: evaluates operand "0", then operand "1" (always both before the
// operator is applied: there is no short-circuit), then applies the operator.
// An operand that is a variable or a literal is read where it is stored
// instead of being copied; operand "0" only when evaluating operand "1"
// cannot change it.
Mixed OpExpr::evaluate(bool want_value) const {
  check_stack(node());
  if (p_.op == Op::kConcatAssign) {
    Mixed result;
    if (append_in_place(want_value, result)) return result;
  }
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
  if (p_.right) r = &operand(*p_.right, right_copy);
  if (!is_assigning(p_.op)) return apply(*l, *r);
  Mixed v = apply(*l, *r);
  if (!want_value) {
    p_.target->assign_var(std::move(v), !p_.whole_statement);
    return Mixed();
  }
  p_.target->assign_var(v, !p_.whole_statement);
  return v;
}

// `$s .: text` on a variable that holds a string: the text is appended to
// the stored string where it lies, so building a long string step by step
// costs the length of each piece, not of the whole string. The result is the
// same value the general path stores: the string of the joined text. False
// when the general path must do the work.
bool OpExpr::append_in_place(bool want_value, Mixed& result) const {
  if (!right_pure_ || !p_.right) return false;
  Mixed* slot = p_.target->existing_variable();
  if (!slot || !slot->is_string()) return false;
  std::string piece;
  p_.right->append_text(piece);
  slot->append_text(piece);
  if (want_value || !p_.whole_statement) {
    result = *slot;
    p_.target->note_assigned(result, !p_.whole_statement);
  }
  return true;
}

Mixed OpExpr::apply(const Mixed& l, const Mixed& r) const {
  // The divisor is tested as the number the division uses.
  auto divisor_is_zero = [&] { return r.number() == 0; };
  auto zero_divisor = [&](const char* message) {
    throw_script_error_at("DivisionByZeroException", message, p_.right_node);
  };
  switch (p_.op) {
    case Op::kPlus: return Mixed(l.number() + r.number());
    case Op::kMinus:
      if (p_.position == 0 && !p_.right) return Mixed(-l.number());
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
    case Op::kIndex:
    case Op::kProperty:
    case Op::kUnknown: break;
  }
  throw_script_error_at("SyntaxErrorException", "unknown operator", p_.right_node);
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

ExprPtr make_operation(Mixed node, OpParts p) {
  if (p.right) {
    switch (p.op) {
      case Op::kPlus: case Op::kMinus: case Op::kMul: case Op::kDiv: case Op::kMod: case Op::kPow:
        return std::make_unique<ArithExpr>(std::move(node), std::move(p));
      case Op::kLess: case Op::kLessEq: case Op::kGreater: case Op::kGreaterEq: case Op::kNotEqual:
      case Op::kAnd: case Op::kOr:
        return std::make_unique<TestExpr>(std::move(node), std::move(p));
      case Op::kSame: case Op::kEqual:
        return std::make_unique<EqualityExpr>(std::move(node), std::move(p));
      case Op::kIndex:
        return std::make_unique<IndexExpr>(std::move(node), std::move(p));
      case Op::kConcat:
        return std::make_unique<ConcatExpr>(std::move(node), std::move(p));
      default: break;
    }
  } else if (p.op == Op::kIncrement || p.op == Op::kDecrement) {
    return std::make_unique<StepExpr>(std::move(node), std::move(p));
  } else if (p.op == Op::kNot) {
    return std::make_unique<TestExpr>(std::move(node), std::move(p));
  } else if (p.op == Op::kMinus && p.position == 0) {
    return std::make_unique<NegateExpr>(std::move(node), std::move(p.left));
  }
  return std::make_unique<OpExpr>(std::move(node), std::move(p));
}

void Expr::append_text(std::string& out) const {
  if (const Mixed* v = peek()) {
    qv::append_text(out, *v);
    return;
  }
  qv::append_text(out, eval());
}

Mixed FaultExpr::eval() const { throw InternalException{message_}; }

Mixed UnsupportedExpr::eval() const {
  throw_script_error_at("SyntaxErrorException", "unsupported expr", node());
}

ArrayLitExpr::ArrayLitExpr(Mixed node, std::vector<ArrayElement> elements)
    : Expr(std::move(node)), elements_(std::move(elements)) {
  keyed_ = std::any_of(elements_.begin(), elements_.end(),
                       [](const ArrayElement& e) { return e.key != nullptr; });
}

// A list without keys is pushed element by element, which stores the same
// keys as the general build.
Mixed ArrayLitExpr::eval() const {
  if (keyed_) return build_array_literal(elements_);
  Mixed array;
  for (const ArrayElement& e : elements_) array.push(e.value->eval());
  return array;
}

bool ArrayLitExpr::is_pure() const {
  for (const ArrayElement& e : elements_)
    if ((e.key && !e.key->is_pure()) || !e.value->is_pure()) return false;
  return true;
}

Mixed InlineIfExpr::eval() const {
  return condition_->truth() ? if_true_->eval() : if_false_->eval();
}

Mixed find_first_operator(const Mixed& expr) {
  const Mixed& body = expr.get("body");
  Mixed rest;
  const Mixed* op = nullptr;
  std::string op_key;
  for (const Entry& e : body.items()) {
    const Mixed* type = e.value.find("type");
    if (!op && type && type->text_equals("operator")) {
      op = &e.value;
      op_key = e.key;
      continue;
    }
    rest.push(e.value);
  }
  if (!op) return Mixed();
  Mixed match;
  match.set("operator", Mixed(op->node_name()));
  match.set("expr", std::move(rest));
  match.set("opt_pos", Mixed(op_key));
  return match;
}

}  // namespace qv
