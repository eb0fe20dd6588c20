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
// finally block runs on every way out: after the body or the handling
// clause, and also when no clause takes the exception or a clause raises
// one; that exception then travels on unchanged once the block has run (an
// exception raised by the finally block itself travels on instead).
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
  // The handler and the finally block run outside the C++ catch block, so
  // an exception they raise does not nest exception handling.
  const Clause* handler = nullptr;
  for (const Clause& c : clauses_)
    if (is_instance_of(thrown, c.exception_class)) {
      handler = &c;
      break;
    }
  if (handler) {
    pending = nullptr;
    handler->catch_var->assign_var(thrown);
    try {
      result = handler->body->exec();
    } catch (const QuelvarException&) {
      pending = std::current_exception();
    }
  }
  if (!pending) {
    run_finally(result);
    return result;
  }
  run_finally(ExecResult::none());
  std::rethrow_exception(pending);
}

}  // namespace qv
