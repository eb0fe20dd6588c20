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

#include "interp/exec.h"
#include "interp/state.h"
#include "value/exceptions.h"
#include "value/operators.h"

namespace qv {

namespace {
// The value of an operand: read where it is stored when it can be, else
// evaluated into `copy`.
const Mixed& operand(const Expr& e, Mixed& copy) {
  if (const Mixed* v = e.peek()) return *v;
  copy = e.eval();
  return copy;
}

// ---------------------------------------------------------------------------
// Operators computed from their operands' numbers.

// An operand read for its number. A variable or a literal, the usual
// operands, is read here directly instead of through its node's virtual call
// (a literal's number is worked out once); anything else asks its node.
class NumOperand {
 public:
  explicit NumOperand(const Expr* e) : e_(e), var_(variable_number(e)) {
    if (const auto* c = dynamic_cast<const ConstExpr*>(e)) {
      constant_ = c->number();
      literal_ = true;
    }
  }
  // The variable's number, or -1 when the operand is no variable.
  int variable() const { return var_; }
  bool literal() const { return literal_; }
  double constant() const { return constant_; }  // a literal's number
  [[gnu::always_inline]] double operator()() const {
    if (var_ >= 0) return get_value(var_, e_->node()).number();
    if (literal_) return constant_;
    return e_->number();
  }

 private:
  const Expr* e_;  // null for a missing operand (never read)
  int var_;
  bool literal_ = false;
  double constant_ = 0;
};

// A node whose value is always a number: number() is all of it, and the
// other entry points are derived from it.
class NumberExpr : public Expr {
 public:
  using Expr::Expr;
  Mixed eval() const final { return Mixed(number()); }
  bool truth() const final { return Mixed(number()).truth(); }
  bool yields_number() const final { return true; }
};

// A node whose value is always a boolean: truth() is all of it, and the
// other entry points are derived from it.
class TruthExpr : public Expr {
 public:
  using Expr::Expr;
  Mixed eval() const final { return Mixed(truth()); }
  double number() const final { return truth() ? 1 : 0; }
};

// `+ - * / % **` of two operands read as numbers. One class per operator,
// so that the rule is chosen when the node is made, not each time it runs.
template <Op kOp>
class ArithExpr final : public NumberExpr {
 public:
  ArithExpr(Mixed node, OpParts p)
      : NumberExpr(std::move(node)), p_(std::move(p)), left_(p_.left.get()), right_(p_.right.get()) {
    if (kOp == Op::kMod)
      if (const auto* literal = dynamic_cast<const ConstExpr*>(p_.right.get()))
        if (FixedDivisor::fits(*literal->peek()))
          divisor_.emplace(static_cast<uint32_t>(literal->peek()->number()));
  }
  double number() const override {
    const double l = left_();
    // `% literal`: the literal cannot be 0, and reading it changes nothing.
    if constexpr (kOp == Op::kMod) {
      if (divisor_) {
        double r;
        if (remainder_by(*divisor_, l, r)) return r;
      }
    }
    return arithmetic(kOp, l, right_(), p_.right_node);
  }
  bool is_pure() const override { return p_.left->is_pure() && p_.right->is_pure(); }

 private:
  OpParts p_;
  NumOperand left_, right_;
  std::optional<FixedDivisor> divisor_;  // `% literal`: the literal's reciprocal
};

// Unary minus: the operand's number, negated.
class NegateExpr final : public NumberExpr {
 public:
  NegateExpr(Mixed node, ExprPtr operand) : NumberExpr(std::move(node)), operand_(std::move(operand)) {}
  double number() const override {
    return negated(operand_->number());
  }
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
    p_.target->assign_var(v);
    return v;
  }
  // A variable holding a number steps where it lies.
  void run() const override {
    const bool stepped_in_place = p_.target->change_number([this](double v) { return stepped(p_.op, v); });
    if (!stepped_in_place) p_.target->assign_var(Mixed(next()));
  }
  bool yields_number() const override { return true; }
  // For counting loops: `$v++` or `$v--` of a plain variable, and its step.
  bool steps_plain_variable() const {
    return p_.target && p_.target->kind() == Target::Kind::kVar && operand_.variable() == p_.target->id();
  }
  const Target& target() const { return *p_.target; }
  double step() const { return stepped(p_.op, 0); }

 private:
  double next() const { return stepped(p_.op, operand_()); }
  OpParts p_;
  NumOperand operand_;
};

// `< <= > >= !=` of two operands read as numbers, one class per operator.
template <Op kOp>
class CompareExpr final : public TruthExpr {
 public:
  CompareExpr(Mixed node, OpParts p)
      : TruthExpr(std::move(node)), p_(std::move(p)), left_(p_.left.get()), right_(p_.right.get()) {}
  bool truth() const override {
    const double l = left_();
    return compared(kOp, l, right_());
  }
  bool is_pure() const override { return p_.left->is_pure() && p_.right->is_pure(); }
  // The counting form: `counter` against a variable or a literal.
  std::optional<CountingStep> counting_form(const Target& counter, double step) const {
    if (left_.variable() != counter.id() || (right_.variable() < 0 && !right_.literal())) return std::nullopt;
    return CountingStep{&counter, step, kOp, p_.right.get(), right_.variable(),
                        right_.constant()};
  }

 private:
  OpParts p_;
  NumOperand left_, right_;
};

// The logical operators (both operands are always evaluated: there is no
// short-circuit).
class TestExpr final : public TruthExpr {
 public:
  TestExpr(Mixed node, OpParts p) : TruthExpr(std::move(node)), p_(std::move(p)) {}
  bool truth() const override {
    if (p_.op == Op::kNot) return logical(p_.op, p_.left->truth(), false);
    const bool l = p_.left->truth();
    return logical(p_.op, l, p_.right->truth());
  }
  bool is_pure() const override { return p_.left->is_pure() && (!p_.right || p_.right->is_pure()); }

 private:
  OpParts p_;
};

// "=" and "==": value equality (and, for "==", the same kind).
class EqualityExpr final : public TruthExpr {
 public:
  EqualityExpr(Mixed node, OpParts p)
      : TruthExpr(std::move(node)), p_(std::move(p)), left_(p_.left.get()), right_(p_.right.get()) {
    right_pure_ = p_.right->is_pure();
    numbers_ = p_.left->yields_number() && p_.right->yields_number();
  }
  bool truth() const override {
    if (numbers_) {
      const double l = left_();
      return equal_numbers(l, right_());
    }
    // Operand "0" is read in place only when evaluating operand "1" cannot
    // change it.
    if (right_pure_)
      if (const Mixed* l = p_.left->peek()) return compare(*l);
    const Mixed l = p_.left->eval();
    return compare(l);
  }
  bool is_pure() const override { return p_.left->is_pure() && right_pure_; }

 private:
  bool compare(const Mixed& l) const {
    Mixed right_copy;
    return equal_values(p_.op, l, operand(*p_.right, right_copy));
  }

  OpParts p_;
  NumOperand left_, right_;  // when both operands yield numbers
  bool right_pure_;
  bool numbers_;  // both operands always yield numbers
};

// "[]": the element of operand "0" under the text of operand "1". Reading it
// in place avoids copying the container (and, for a nested index, every
// level of it). A list that keeps bare numbers hands out the number of the
// element instead (Mixed::is_packed_list), so that reading it leaves the list
// in that form.
class IndexExpr final : public Expr {
 private:
  // A chain of indexes read by list positions, $g[$i][$j]: every key a
  // variable or a literal. `number` is set for a bare number of a list that
  // keeps them, else `value` points at the element; neither when a step is
  // not a position that exists in an array (the general read then starts
  // over: reading variables in place changed nothing, and it raises what
  // this walk met first).
  struct InPlace {
    const Mixed* value = nullptr;
    bool packed = false;
    double number = 0;
  };
  [[gnu::always_inline]] InPlace read_positions() const {
    InPlace r;
    const Mixed* container = &get_value(base_->id(), base_->node());
    const size_t last = chain_.size() - 1;
    for (size_t i = 0;; ++i) {
      const StoredKey& k = chain_[i];
      const Mixed& key = k.var >= 0 ? get_value(k.var, k.expr->node()) : *k.constant;
      long long position;
      if (!key_position(key, position)) return r;
      if (i == last && container->is_packed_list()) {
        if (static_cast<size_t>(position) >= container->size()) return r;
        r.packed = true;
        r.number = container->packed_number(static_cast<size_t>(position));
        return r;
      }
      // An element of a list of bare numbers is no container to go on in.
      if (!container->is_array() || container->is_packed_list()) return r;
      const Mixed* e = container->find_position(position);
      if (!e) return r;
      if (i == last) {
        r.value = e;
        return r;
      }
      container = e;
    }
  }
  // The element, to on_number (a bare number) or on_value (a value in place).
  template <class OnNumber, class OnValue>
  auto read(const OnNumber& on_number, const OnValue& on_value) const {
    if (base_) {
      const InPlace r = read_positions();
      if (r.packed) return on_number(r.number);
      if (r.value) return on_value(*r.value);
    }
    auto use = [&](const Mixed& container) QV_INLINE_BODY {
      // The form is looked at once the key is known: working out the key
      // may run code that reads the list as values.
      return with_key([&](const Mixed& key) QV_INLINE_BODY {
        long long position;
        if (container.is_packed_list() && key_position(key, position) &&
            static_cast<size_t>(position) < container.size())
          return on_number(container.packed_number(static_cast<size_t>(position)));
        return on_value(element_at(container, key));
      });
    };
    if (right_pure_)
      if (const Mixed* container = p_.left->peek()) return use(*container);
    const Mixed container = p_.left->eval();
    return use(container);
  }
  // with_key(key): the key is read where it is stored when it can be (a
  // variable, a literal), so the usual index builds no value at all.
  template <class WithKey>
  auto with_key(const WithKey& use) const {
    if (const Mixed* key = p_.right->peek()) return use(*key);
    const Mixed key = p_.right->eval();
    return use(key);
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
  // Finds the chain below this index, when it is one read by positions:
  // base_ and chain_ (innermost key first).
  void find_chain() {
    std::vector<StoredKey> keys;
    const Expr* e = this;
    while (const auto* index = dynamic_cast<const IndexExpr*>(e)) {
      StoredKey k{-1, nullptr, index->p_.right.get()};
      if (const auto* v = dynamic_cast<const VarExpr*>(k.expr))
        k.var = v->id();
      else if (dynamic_cast<const ConstExpr*>(k.expr))
        k.constant = k.expr->peek();
      else
        return;
      keys.insert(keys.begin(), k);
      e = index->p_.left.get();
    }
    const auto* base = dynamic_cast<const VarExpr*>(e);
    if (!base || keys.size() > kMaxChain) return;
    base_ = base;
    chain_ = std::move(keys);
  }

 public:
  IndexExpr(Mixed node, OpParts p) : Expr(std::move(node)), p_(std::move(p)) {
    right_pure_ = p_.right->is_pure();
    find_chain();
  }
  Mixed eval() const override {
    return read([](double v) { return Mixed(v); }, [](const Mixed& v) { return v; });
  }
  double number() const override {
    return read([](double v) { return v; }, [](const Mixed& v) { return v.number(); });
  }
  bool truth() const override {
    return read([](double v) { return Mixed(v).truth(); }, [](const Mixed& v) { return v.truth(); });
  }
  // Only where operand "0" itself can be read in place; nothing is evaluated
  // before that is known, so a nullptr leaves eval all the work. An element
  // of a list of bare numbers has no place to point at: eval reads it.
  const Mixed* peek() const override {
    if (!right_pure_) return nullptr;
    if (base_) {
      const InPlace r = read_positions();
      if (r.packed) return nullptr;
      if (r.value) return r.value;
    }
    const Mixed* container = p_.left->peek();
    if (!container || container->is_packed_list()) return nullptr;
    return with_key([&](const Mixed& key) { return &element_at(*container, key); });
  }
  bool is_pure() const override { return p_.left->is_pure() && right_pure_; }

 private:
  // A key of the chain: a variable's number, or a literal's value.
  struct StoredKey {
    int var;
    const Mixed* constant;
    const Expr* expr;
  };
  static constexpr size_t kMaxChain = 4;
  OpParts p_;
  bool right_pure_;
  const VarExpr* base_ = nullptr;  // the chain's variable, when it is one
  std::vector<StoredKey> chain_;
};

// ".": the texts of both operands joined, a string like any other. The text
// is built directly from the operands' texts (a nested join appends into the
// same text).
class ConcatExpr final : public Expr {
 public:
  ConcatExpr(Mixed node, OpParts p) : Expr(std::move(node)), p_(std::move(p)) {
    right_pure_ = p_.right->is_pure();
  }
  Mixed eval() const override {
    JoinBuffer buffer;
    append_text(buffer.text());
    return Mixed(buffer.text());
  }
  // Operand "0" is evaluated first, then operand "1"; when evaluating "1"
  // could change what "0" reads, "0" is taken as a value first.
  void append_text(std::string& out) const override {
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
  // `$s .: text` appends where the string lies (Target::append_in_place).
  if (p_.op == Op::kConcatAssign && right_pure_ && p_.right) {
    const Mixed* joined = p_.target->append_in_place([this](std::string& out) { p_.right->append_text(out); });
    if (joined) return want_value ? *joined : Mixed();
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
  Mixed v = operate(p_.op, *l, *r, p_.right_node);
  if (!is_assigning(p_.op)) return v;
  if (!want_value) {
    p_.target->assign_var(std::move(v));
    return Mixed();
  }
  p_.target->assign_var(v);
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

ExprPtr make_operation(Mixed node, OpParts p) {
  if (p.right) {
    switch (p.op) {
      case Op::kPlus: return std::make_unique<ArithExpr<Op::kPlus>>(std::move(node), std::move(p));
      case Op::kMinus: return std::make_unique<ArithExpr<Op::kMinus>>(std::move(node), std::move(p));
      case Op::kMul: return std::make_unique<ArithExpr<Op::kMul>>(std::move(node), std::move(p));
      case Op::kDiv: return std::make_unique<ArithExpr<Op::kDiv>>(std::move(node), std::move(p));
      case Op::kMod: return std::make_unique<ArithExpr<Op::kMod>>(std::move(node), std::move(p));
      case Op::kPow: return std::make_unique<ArithExpr<Op::kPow>>(std::move(node), std::move(p));
      case Op::kLess: return std::make_unique<CompareExpr<Op::kLess>>(std::move(node), std::move(p));
      case Op::kLessEq: return std::make_unique<CompareExpr<Op::kLessEq>>(std::move(node), std::move(p));
      case Op::kGreater: return std::make_unique<CompareExpr<Op::kGreater>>(std::move(node), std::move(p));
      case Op::kGreaterEq:
        return std::make_unique<CompareExpr<Op::kGreaterEq>>(std::move(node), std::move(p));
      case Op::kNotEqual: return std::make_unique<CompareExpr<Op::kNotEqual>>(std::move(node), std::move(p));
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

void zero_divisor(const char* message, const Mixed& divisor_node) {
  throw_script_error_at(op_error::kDivisionByZeroClass, message, divisor_node);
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

namespace {
template <class E>
StmtPtr statement_of(Mixed node, ExprPtr& expr) {
  return std::make_unique<ExprStmtOf<E>>(std::move(node),
                                         std::unique_ptr<const E>(static_cast<const E*>(expr.release())));
}
}  // namespace

std::optional<CountingStep> counting_step(const Expr& terminate, const Stmt& increment) {
  const auto* statement = dynamic_cast<const ExprStmtOf<StepExpr>*>(&increment);
  if (!statement || !statement->expr().steps_plain_variable()) return std::nullopt;
  const Target& counter = statement->expr().target();
  const double step = statement->expr().step();
  std::optional<CountingStep> found;
  auto try_op = [&](auto op) {
    if (const auto* test = dynamic_cast<const CompareExpr<decltype(op)::value>*>(&terminate))
      found = test->counting_form(counter, step);
  };
  try_op(std::integral_constant<Op, Op::kLess>());
  try_op(std::integral_constant<Op, Op::kLessEq>());
  try_op(std::integral_constant<Op, Op::kGreater>());
  try_op(std::integral_constant<Op, Op::kGreaterEq>());
  try_op(std::integral_constant<Op, Op::kNotEqual>());
  return found;
}

StmtPtr expression_statement(Mixed node, ExprPtr expr) {
  if (dynamic_cast<const AssignExpr*>(expr.get())) return statement_of<AssignExpr>(std::move(node), expr);
  if (dynamic_cast<const StepExpr*>(expr.get())) return statement_of<StepExpr>(std::move(node), expr);
  return statement_of<Expr>(std::move(node), expr);
}

}  // namespace qv
