// The throw and try statements.
#include "interp/script_exceptions.h"

#include <exception>

#include "interp/classes.h"
#include "interp/state.h"
#include "value/exceptions.h"

namespace qv {

ExecResult ThrowStmt::exec() const { throw QuelvarException(object_->eval()); }

// The finally block runs after a `return` has left its value in the state;
// a call inside the block would leave its own value there, so the first one
// is kept aside meanwhile.
void TryStmt::run_finally(const ExecResult& result) const {
  if (!finally_) return;
  if (result.signal != Signal::kReturn) {
    finally_->exec();
    return;
  }
  RuntimeState& st = state();
  Mixed returned = std::move(st.returned_value);
  finally_->exec();
  st.returned_value = std::move(returned);
}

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
    run_finally(result);
    return result;
  }
  // The handler runs outside the C++ catch block, so a clause that raises
  // again does not nest exception handling.
  for (const Clause& c : clauses_) {
    if (!is_instance_of(thrown, c.exception_class)) continue;
    c.catch_var->assign_var(thrown);
    ExecResult r = c.body->exec();
    run_finally(r);
    return r;
  }
  std::rethrow_exception(pending);
}

}  // namespace qv
