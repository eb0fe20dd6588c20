// Exceptions at run time: the throw statement and the try statement (which
// also carries the block-wide defcat / deffin handlers).
//
// Only script exceptions (QuelvarException) take part in try: interpreter
// faults, bare error texts and the thread-return signal pass through every
// try statement untouched, their finally blocks included.
#pragma once

#include <string>
#include <vector>

#include "interp/code.h"
#include "interp/variables.h"

namespace qv {

class ThrowStmt final : public Stmt {
 public:
  ThrowStmt(Mixed node, ExprPtr object) : Stmt(std::move(node)), object_(std::move(object)) {}
  ExecResult exec() const override;

 private:
  ExprPtr object_;
};

class TryStmt final : public Stmt {
 public:
  struct Clause {
    std::string exception_class;  // "^Name"
    TargetPtr catch_var;          // receives the thrown value
    StmtPtr body;
  };
  TryStmt(Mixed node, StmtPtr body, std::vector<Clause> clauses, StmtPtr finally_block)
      : Stmt(std::move(node)),
        body_(std::move(body)),
        clauses_(std::move(clauses)),
        finally_(std::move(finally_block)) {}
  ExecResult exec() const override;

 private:
  void run_finally(const ExecResult& result) const;

  StmtPtr body_;
  std::vector<Clause> clauses_;
  StmtPtr finally_;  // null when the statement has no finally block
};

}  // namespace qv
