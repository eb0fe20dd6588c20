// The throw and try statements.
#include "interp/script_exceptions.h"

#include <exception>

#include "interp/classes.h"
#include "value/exceptions.h"

namespace qv {

ExecResult ThrowStmt::exec() const { throw QuelvarException(object_->eval()); }

// A thrown value is matched against the clauses in order; the first clause
// whose class is the value's class or one of its ancestors handles it. The
// finally block runs after the body or the handling clause; an exception
// that no clause takes (or one raised by a clause) leaves without it.
ExecResult TryStmt::exec() const {
  ExecResult result;
  Mixed thrown;
  std::exception_ptr pending;
  try {
    result = body_->exec();
  } catch (const QuelvarException& e) {
    thrown = e.object();
    pending = std::current_exception();
  }
  if (!pending) {
    if (finally_) finally_->exec();
    return result;
  }
  // The handler runs outside the C++ catch block, so a clause that raises
  // again does not nest exception handling.
  for (const Clause& c : clauses_) {
    if (!is_instance_of(thrown, c.exception_class)) continue;
    c.catch_var->assign_var(thrown);
    ExecResult r = c.body->exec();
    if (finally_) finally_->exec();
    return r;
  }
  std::rethrow_exception(pending);
}

}  // namespace qv
