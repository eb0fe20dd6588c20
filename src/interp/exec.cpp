// Statement execution (qv_exec) and register_function.
#include "interp/exec.h"

#include "interp/calls.h"
#include "interp/compile.h"
#include "interp/state.h"
#include "value/error_trail.h"
#include "value/exceptions.h"

namespace qv {

namespace {
// What a loop does with its body's result.
enum class LoopStep { kGoOn, kEnd, kLeave };

// break N: N - 1 levels are still to leave after this loop; 0 ends just this
// loop; below 0 (`break 0`) the loop goes on. continue N: above 0 leaves this
// loop too; otherwise the next pass starts. return passes up unchanged.
LoopStep after_body(ExecResult& r) {
  switch (r.signal) {
    case Signal::kReturn: return LoopStep::kLeave;
    case Signal::kBreak: {
      int left = r.count - 1;
      if (left > 0) {
        r.count = left;
        return LoopStep::kLeave;
      }
      return left == 0 ? LoopStep::kEnd : LoopStep::kGoOn;
    }
    case Signal::kContinue: {
      int left = r.count - 1;
      if (left > 0) {
        r.count = left;
        return LoopStep::kLeave;
      }
      return LoopStep::kGoOn;
    }
    default: return LoopStep::kGoOn;
  }
}

// Runs one pass of a loop body; true when the loop must stop, with its
// result in `out`.
bool pass_ends_loop(const Stmt& body, ExecResult& out) {
  count_step(body.node());
  ExecResult r = body.exec();
  if (r.signal == Signal::kNull || r.signal == Signal::kMixed) return false;
  switch (after_body(r)) {
    case LoopStep::kLeave: out = r; return true;
    case LoopStep::kEnd: out = ExecResult::none(); return true;
    case LoopStep::kGoOn: break;
  }
  return false;
}

// A for loop: the first statement, then passes while the test holds;
// `next_pass()` runs the step and answers the test.
template <class NextPass>
[[gnu::always_inline]] inline ExecResult run_for_loop(const Stmt& init, const Expr& test, const Stmt& body,
                                                      const NextPass& next_pass) {
  init.exec();
  if (!test.truth()) return ExecResult::none();
  while (true) {
    ExecResult out;
    if (pass_ends_loop(body, out)) return out;
    if (!next_pass()) return ExecResult::none();
  }
}

// Kept out of line: the block's own code stays as small as without it.
[[gnu::noinline, gnu::cold]] void note_leaving_statement(const Mixed& statement, const FuncInfo* owner) {
  trail_site(statement);
  trail_position(statement);
  if (owner) trail_frame(owner->label, owner->source, Mixed());
}
}  // namespace

// An error leaving a statement learns the statement's position here, for
// errors that carry none of their own, and the statement is the call site of
// a call it made that the error left. Leaving a function's body it adds that
// call to the chain. The handler reads the loop's own position, so the loop
// runs exactly as it would without it: nothing is recorded on the way in.
ExecResult BlockStmt::exec() const {
  auto s = body_.begin();
  try {
    for (; s != body_.end(); ++s) {
      ExecResult r = (*s)->exec();
      switch (r.signal) {
        case Signal::kBreak:
        case Signal::kContinue: return r;
        case Signal::kReturn: return r;
        default: break;
      }
    }
  } catch (...) {
    note_leaving_statement((*s)->node(), owner_);
    throw;
  }
  return ExecResult::none();
}

ExecResult SingleStmtBlock::exec() const {
  ExecResult r;
  try {
    r = statement_->exec();
  } catch (...) {
    note_leaving_statement(statement_->node(), owner_);
    throw;
  }
  switch (r.signal) {
    case Signal::kBreak:
    case Signal::kContinue:
    case Signal::kReturn: return r;
    default: return ExecResult::none();
  }
}

ExecResult FaultStmt::exec() const { throw InternalException{message_}; }

ExecResult ErrorStmt::exec() const { throw_script_error_at(class_name_, message_, position_); }

ExecResult IfsStmt::exec() const {
  for (const Branch& b : branches_)
    if (b.condition->truth()) return b.body->exec();
  return else_->exec();
}

ExecResult IfStmt::exec() const {
  if (condition_->truth()) return body_->exec();
  return ExecResult::none();
}

[[gnu::always_inline]] inline bool ForStmt::next_counted_pass() const {
  const CountingStep& counting = *counting_;
  RuntimeState& st = state();
  if (!answer_is_read()) [[likely]] {
    if (Mixed* counter = counting.counter->existing_number(st)) {
      const double v = counter->number() + counting.step;
      counter->replace_number(v);
      // Read after the step: the limit may be the counter itself.
      const double limit = counting.limit_var >= 0
                               ? get_value(counting.limit_var, counting.limit->node()).number()
                               : counting.limit_value;
      return compared(counting.op, v, limit);
    }
  }
  increment_->exec();
  return terminate_->truth();
}

ExecResult ForStmt::exec() const {
  if (counting_) return run_for_loop(*init_, *terminate_, *body_, [this] { return next_counted_pass(); });
  return run_for_loop(*init_, *terminate_, *body_, [this] {
    increment_->exec();
    return terminate_->truth();
  });
}

ExecResult WhileStmt::exec() const {
  while (condition_->truth()) {
    ExecResult out;
    if (pass_ends_loop(*body_, out)) return out;
  }
  return ExecResult::none();
}

ExecResult ForeachStmt::exec() const {
  // The loop walks its own copy: changes the body makes to the source
  // variable detach that variable's storage, never this one's.
  const Mixed array = array_->eval();
  if (!array.is_array()) return ExecResult::none();
  if (array.is_packed_list()) {
    // A list of bare numbers is walked by position, each number read where
    // it lies, so the walk does not turn the list into values. The body may
    // still do so (a reader that wants values in place); the positions stay.
    const size_t n = array.size();
    std::string key = "0";
    for (size_t i = 0; i < n; ++i, count_up_decimal(key)) {
      key_->assign_var(Mixed(key));
      if (array.is_packed_list())
        value_->assign_number(array.packed_number(i));
      else
        value_->assign_var(*array.find_position(i));
      ExecResult out;
      if (pass_ends_loop(*body_, out)) return out;
    }
    return ExecResult::none();
  }
  for (const Entry& e : array.items()) {
    key_->assign_var(Mixed(e.key));
    value_->assign_var(e.value);
    ExecResult out;
    if (pass_ends_loop(*body_, out)) return out;
  }
  return ExecResult::none();
}

// The value is put where the returned value waits without a temporary when
// it is a number or lies in a variable already.
ExecResult ReturnStmt::exec() const {
  RuntimeState& st = state();
  if (number_)
    st.returned_value.replace_number(value_->number());
  else if (!value_)
    st.returned_value = Mixed(false);
  else if (var_ >= 0)
    st.returned_value = get_value(var_, value_->node());
  else if (const Mixed* stored = value_->peek())
    st.returned_value = *stored;
  else
    st.returned_value = value_->eval();
  return ExecResult{Signal::kReturn};
}

Mixed result_value(const ExecResult& r) {
  switch (r.signal) {
    case Signal::kReturn: return std::move(state().returned_value);
    case Signal::kBreak:
    case Signal::kContinue: return Mixed(r.count);
    case Signal::kMixed: return Mixed();
    case Signal::kNull: break;
  }
  return Mixed(0);
}

int register_function(std::shared_ptr<const FuncInfo> func) {
  FunctionTable& table = state().funcs;
  table.first.try_emplace(func->name, func.get());
  table.entries.push_back(std::move(func));
  return static_cast<int>(table.entries.size());
}

ExecResult FuncDefStmt::exec() const {
  register_function(func_);
  return ExecResult{Signal::kMixed};
}

ExecResult qv_exec(const Mixed& node) { return compile_stmt(node)->exec(); }

}  // namespace qv
