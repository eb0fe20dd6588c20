// Expression evaluation: literals, operators (qv_do), array literals and the
// inline condition.
//
// The parser leaves every operation as an "expr" node with at most one
// operator in its body; find_first_operator picks that operator out once, at
// translation, and the operator text becomes an Op.
#pragma once

#include <string>
#include <vector>

#include "interp/code.h"
#include "interp/variables.h"

namespace qv {

// The value of the node is fixed: a literal, a class token, a "null" token,
// an empty body.
class ConstExpr : public Expr {
 public:
  ConstExpr(Mixed node, Mixed value) : Expr(std::move(node)), value_(std::move(value)) {}
  Mixed eval() const override { return value_; }

 private:
  Mixed value_;
};

// A node that cannot be evaluated: raises its InternalException when run.
class FaultExpr : public Expr {
 public:
  FaultExpr(Mixed node, std::string message) : Expr(std::move(node)), message_(std::move(message)) {}
  Mixed eval() const override;

 private:
  std::string message_;
};

// A node of a kind expressions do not have: "unsupported expr" when run.
class UnsupportedExpr : public Expr {
 public:
  using Expr::Expr;
  Mixed eval() const override;
};

enum class Op : uint8_t {
  kIndex, kPlus, kMinus, kMul, kDiv, kMod, kPow, kAnd, kOr, kNot, kSame, kEqual,
  kLess, kLessEq, kGreater, kGreaterEq, kNotEqual, kIncrement, kDecrement,
  kPlusAssign, kMinusAssign, kMulAssign, kDivAssign, kModAssign, kConcat, kConcatAssign,
  kProperty,  // `>>` with a variable token on its right: property read
  kUnknown,
};
Op operator_from_text(const std::string& text);

// One operator applied to its operands (qv_do). Operand "0" is always there
// (the evaluator reads it first); operand "1" may be missing.
class OpExpr : public Expr {
 public:
  OpExpr(Mixed node, Op op, int position, ExprPtr left, ExprPtr right, TargetPtr target,
         Mixed right_node, std::string property)
      : Expr(std::move(node)),
        op_(op),
        position_(position),
        left_(std::move(left)),
        right_(std::move(right)),
        target_(std::move(target)),
        right_node_(std::move(right_node)),
        property_(std::move(property)) {}
  Mixed eval() const override;

 private:
  Op op_;
  int position_;        // where the operator stood in its body
  ExprPtr left_;        // operand "0"
  ExprPtr right_;       // operand "1" (may be null)
  TargetPtr target_;    // operand "0" as a target, for ++ -- and +: ...
  Mixed right_node_;    // operand "1" (positions of its errors), or empty
  std::string property_;
};

// "array" node: eval_array_literal.
class ArrayLitExpr : public Expr {
 public:
  ArrayLitExpr(Mixed node, std::vector<ExprPtr> elements)
      : Expr(std::move(node)), elements_(std::move(elements)) {}
  Mixed eval() const override;

 private:
  std::vector<ExprPtr> elements_;
};

// "inline_if" node: only the chosen branch is evaluated.
class InlineIfExpr : public Expr {
 public:
  InlineIfExpr(Mixed node, ExprPtr condition, ExprPtr if_true, ExprPtr if_false)
      : Expr(std::move(node)),
        condition_(std::move(condition)),
        if_true_(std::move(if_true)),
        if_false_(std::move(if_false)) {}
  Mixed eval() const override;

 private:
  ExprPtr condition_, if_true_, if_false_;
};

// The first operator of an "expr" node's body: {"operator": text, "expr":
// the other elements renumbered, "opt_pos": the operator's key}, or an empty
// value when the body holds no operator.
Mixed find_first_operator(const Mixed& expr);

// The value of an array literal node (tree-level form of ArrayLitExpr).
Mixed eval_array_literal(const Mixed& node);

}  // namespace qv
