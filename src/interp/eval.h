// Expression evaluation: literals, operators (qv_do), array literals and the
// inline condition.
//
// The parser leaves every operation as an "expr" node with at most one
// operator in its body; find_first_operator picks that operator out once, at
// translation, and the operator text becomes an Op.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "interp/code.h"
#include "interp/exec.h"
#include "interp/op_kernel.h"
#include "interp/variables.h"

namespace qv {

// The value of the node is fixed: a literal, a class token, a "null" token,
// an empty body.
class ConstExpr final : public Expr {
 public:
  ConstExpr(Mixed node, Mixed value) : Expr(std::move(node)), value_(std::move(value)) {}
  Mixed eval() const override { return value_; }
  const Mixed* peek() const override { return &value_; }
  double number() const override { return value_.number(); }
  bool yields_number() const override { return value_.is_number(); }
  bool is_pure() const override { return true; }

 private:
  Mixed value_;
};

// A node that cannot be evaluated: raises its InternalException when run.
class FaultExpr final : public Expr {
 public:
  FaultExpr(Mixed node, std::string message) : Expr(std::move(node)), message_(std::move(message)) {}
  Mixed eval() const override;

 private:
  std::string message_;
};

// A node of a kind expressions do not have: "unsupported expr" when run.
class UnsupportedExpr final : public Expr {
 public:
  using Expr::Expr;
  Mixed eval() const override;
};

Op operator_from_text(const std::string& text);
// The operators that store their result into their first operand.
bool is_assigning(Op op);

// One operator applied to its operands (qv_do). Operand "0" is always there
// (the evaluator reads it first); operand "1" may be missing.
struct OpParts {
  Op op;
  int position;         // where the operator stood in its body
  ExprPtr left;         // operand "0"
  ExprPtr right;        // operand "1" (may be null)
  TargetPtr target;     // operand "0" as a target, for ++ -- and +: ...
  Mixed right_node;     // operand "1" (positions of its errors), or empty
  std::string property;
};
// The node object for an operation: operators whose result is a number or a
// boolean computed from their operands' numbers or truths get classes of
// their own that never build the operands' values.
ExprPtr make_operation(Mixed node, OpParts parts);

// The statement made of an expression (ExprStmtOf, exec.h), of the
// expression's own class where it is one whose entry points a statement
// should call directly: an assignment or a ++ / --, the usual statements.
StmtPtr expression_statement(Mixed node, ExprPtr expr);

// The counting form of a for loop's test and step (ForStmt, exec.h),
// when they have it.
std::optional<CountingStep> counting_step(const Expr& terminate, const Stmt& increment);

// "array" node: eval_array_literal. `key => value` elements build keyed
// arrays wherever the literal stands (an argument, a returned value, an
// element of another literal).
class ArrayLitExpr final : public Expr {
 public:
  ArrayLitExpr(Mixed node, std::vector<ArrayElement> elements);
  Mixed eval() const override;
  bool is_pure() const override;

 private:
  std::vector<ArrayElement> elements_;
  bool keyed_;  // some element has a key
};

// "inline_if" node: only the chosen branch is evaluated.
class InlineIfExpr final : public Expr {
 public:
  InlineIfExpr(Mixed node, ExprPtr condition, ExprPtr if_true, ExprPtr if_false)
      : Expr(std::move(node)),
        condition_(std::move(condition)),
        if_true_(std::move(if_true)),
        if_false_(std::move(if_false)) {}
  Mixed eval() const override;
  bool is_pure() const override {
    return condition_->is_pure() && if_true_->is_pure() && if_false_->is_pure();
  }

 private:
  ExprPtr condition_, if_true_, if_false_;
};

// The first operator of an "expr" node's body: {"operator": text, "expr":
// the other elements renumbered, "opt_pos": the operator's key}, or an empty
// value when the body holds no operator.
Mixed find_first_operator(const Mixed& expr);

}  // namespace qv
