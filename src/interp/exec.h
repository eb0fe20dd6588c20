// Statement execution: blocks, conditionals, the three loops, break /
// continue / return, function definitions and expression statements.
//
// Control flow travels as the ExecResult that every statement returns: a
// break, continue or return signal passes up through blocks and conditionals
// until a loop or a call takes it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interp/code.h"
#include "interp/compile.h"
#include "interp/op_kernel.h"
#include "interp/state.h"
#include "interp/variables.h"

namespace qv {

// "block" and "inline_block": the statements in order until one signals.
class BlockStmt final : public Stmt {
 public:
  BlockStmt(Mixed node, std::vector<StmtPtr> body, const FuncInfo* owner = nullptr)
      : Stmt(std::move(node)), body_(std::move(body)), owner_(owner) {}
  ExecResult exec() const override;
  bool empty() const { return body_.empty(); }

 private:
  std::vector<StmtPtr> body_;
  // The function whose body this is: an error leaving it adds the call to
  // the error's chain of calls (error_trail.h).
  const FuncInfo* owner_;
};

// A block of one statement: what BlockStmt does with it, without the loop
// (the usual body of a branch).
class SingleStmtBlock final : public Stmt {
 public:
  SingleStmtBlock(Mixed node, StmtPtr statement, const FuncInfo* owner = nullptr)
      : Stmt(std::move(node)), statement_(std::move(statement)), owner_(owner) {}
  ExecResult exec() const override;

 private:
  StmtPtr statement_;
  const FuncInfo* owner_;  // as BlockStmt's
};

// Any other statement: evaluated; the answer variable takes its value (when
// anything can read it, see compile.h). Nothing reads the value of a "mixed"
// result (blocks and loops pass on only break, continue and return), so it
// is not copied into the result as well. E is the expression's class where
// the translator knows it (an assignment, the usual statement), so that the
// statement calls its entry points directly.
template <class E>
class ExprStmtOf final : public Stmt {
 public:
  ExprStmtOf(Mixed node, std::unique_ptr<const E> expr) : Stmt(std::move(node)), expr_(std::move(expr)) {}
  const E& expr() const { return *expr_; }
  ExecResult exec() const override {
    if (answer_is_read())
      state().answer_var = expr_->eval();
    else
      expr_->run();
    return ExecResult{Signal::kMixed};
  }

 private:
  std::unique_ptr<const E> expr_;
};
using ExprStmt = ExprStmtOf<Expr>;

// A statement node that cannot run (a missing key): its InternalException.
class FaultStmt final : public Stmt {
 public:
  FaultStmt(Mixed node, std::string message) : Stmt(std::move(node)), message_(std::move(message)) {}
  ExecResult exec() const override;

 private:
  std::string message_;
};

class IfsStmt final : public Stmt {
 public:
  struct Branch {
    ExprPtr condition;
    StmtPtr body;
  };
  IfsStmt(Mixed node, std::vector<Branch> branches, StmtPtr otherwise)
      : Stmt(std::move(node)), branches_(std::move(branches)), else_(std::move(otherwise)) {}
  ExecResult exec() const override;

 private:
  std::vector<Branch> branches_;
  StmtPtr else_;
};

// A condition and a body: `while`, and `if` with one branch and no `else`.
class GuardedStmt : public Stmt {
 public:
  GuardedStmt(Mixed node, ExprPtr condition, StmtPtr body)
      : Stmt(std::move(node)), condition_(std::move(condition)), body_(std::move(body)) {}

 protected:
  ExprPtr condition_;
  StmtPtr body_;
};

// `if` with one branch and no `else`, the usual conditional: no empty block
// to run when the condition fails.
class IfStmt final : public GuardedStmt {
 public:
  using GuardedStmt::GuardedStmt;
  ExecResult exec() const override;
};

// The step and the test of a counting loop, `for ...: ..., $i < limit, $i++`:
// the step is `$i++` or `$i--` on a plain variable, the test compares that
// variable with a variable or a literal (< <= > >= !=).
struct CountingStep {
  const Target* counter;  // $i (owned by the loop's step statement)
  double step;            // +1 or -1
  Op op;                  // the comparison
  const Expr* limit;      // the right side, for the position of its errors
  int limit_var;          // its variable number, or -1 for a literal
  double limit_value;     // the literal's number
};

// A for loop. When its step and test have the counting form (counting_,
// set when the loop is made), then while the counter holds a number and
// nothing reads the answer variable, the next pass steps it where it lies
// and compares the new number, without the step and test statements' own
// calls and lookups; otherwise they run as written. Either way the counter
// is stepped and then both sides of the test are read, in that order.
class ForStmt final : public Stmt {
 public:
  ForStmt(Mixed node, StmtPtr init, ExprPtr terminate, StmtPtr increment, StmtPtr body,
          std::optional<CountingStep> counting)
      : Stmt(std::move(node)),
        init_(std::move(init)),
        terminate_(std::move(terminate)),
        increment_(std::move(increment)),
        body_(std::move(body)),
        counting_(counting) {}
  ExecResult exec() const override;

 private:
  // The step and the test of the next pass, in the counting form.
  bool next_counted_pass() const;

  StmtPtr init_;
  ExprPtr terminate_;
  StmtPtr increment_;
  StmtPtr body_;
  std::optional<CountingStep> counting_;
};

class WhileStmt final : public GuardedStmt {
 public:
  using GuardedStmt::GuardedStmt;
  ExecResult exec() const override;
};

class ForeachStmt final : public Stmt {
 public:
  ForeachStmt(Mixed node, ExprPtr array, TargetPtr key, TargetPtr value, StmtPtr body)
      : Stmt(std::move(node)),
        array_(std::move(array)),
        key_(std::move(key)),
        value_(std::move(value)),
        body_(std::move(body)) {}
  ExecResult exec() const override;

 private:
  ExprPtr array_;
  TargetPtr key_, value_;
  StmtPtr body_;
};

// `break N` / `continue N` (N = 1 when omitted).
class LoopJumpStmt final : public Stmt {
 public:
  LoopJumpStmt(Mixed node, Signal signal, int count)
      : Stmt(std::move(node)), signal_(signal), count_(count) {}
  ExecResult exec() const override { return ExecResult{signal_, count_}; }

 private:
  Signal signal_;
  int count_;
};

// `return` (false) or `return expr`.
class ReturnStmt final : public Stmt {
 public:
  ReturnStmt(Mixed node, ExprPtr value)
      : Stmt(std::move(node)),
        value_(std::move(value)),
        number_(value_ && value_->yields_number()),
        var_(variable_number(value_.get())) {}
  ExecResult exec() const override;

 private:
  ExprPtr value_;  // null for a bare return
  bool number_;    // value_ always gives a number
  int var_;        // value_ is this variable (-1: it is not one)
};

// A statement that raises a script exception when it runs ("incorrect break").
class ErrorStmt final : public Stmt {
 public:
  ErrorStmt(Mixed node, std::string class_name, std::string message, Mixed position)
      : Stmt(std::move(node)),
        class_name_(std::move(class_name)),
        message_(std::move(message)),
        position_(std::move(position)) {}
  ExecResult exec() const override;

 private:
  std::string class_name_, message_;
  Mixed position_;
};

// "func_def": register_function each time the definition runs.
class FuncDefStmt final : public Stmt {
 public:
  FuncDefStmt(Mixed node, std::shared_ptr<const FuncInfo> func)
      : Stmt(std::move(node)), func_(std::move(func)) {}
  ExecResult exec() const override;

 private:
  std::shared_ptr<const FuncInfo> func_;
};

// The value of a call whose body ended with `r`: the returned value after
// `return` (false after a bare one), the number 0 when the body ran to its
// end, the remaining count when a break or continue left it.
Mixed result_value(const ExecResult& r);

// Enters a definition into the current function table; returns the table's
// new size. The first definition of a name is the one calls find.
int register_function(std::shared_ptr<const FuncInfo> func);

// The tree-level entry point: translate one node and run it.
ExecResult qv_exec(const Mixed& node);

}  // namespace qv
