// call_function, call_user_function and the binding of arguments.
#include "interp/calls.h"

#include <array>
#include <utility>

#include "interp/exec.h"
#include "io/logger.h"
#include "value/exceptions.h"

namespace qv {

namespace {
[[noreturn, gnu::noinline, gnu::cold]] void function_not_found(const RuntimeState& st, const std::string& name,
                                                               const Mixed& node) {
  std::vector<std::string> names = builtin_names();
  for (const auto& entry : st.funcs.first) names.push_back(entry.first);
  throw_suggesting(QuelvarException(make_exception_at_node("FunctionNotFoundException",
                                                           "Cannot find the function anywhere", node)),
                   closest_name(name, names));
}

// An error leaving a builtin call: the call is where it happened unless the
// builtin ran script code (an include) that knows better, and the arguments
// the builtin was given explain most of its messages.
[[gnu::noinline, gnu::cold]] void note_builtin_failure(const std::string& name, const Mixed& args,
                                                       const Mixed& node) {
  trail_site(node);
  trail_position(node);
  if (trail_depth() > 0) return;  // the error came from the script code it ran
  try {
    std::string note = explain::builtin_arguments(name, args);
    try {
      throw;
    } catch (const InternalException& e) {
      // A builtin reads a missing argument as a missing element whose key
      // is the argument's position, one the call did not give.
      constexpr std::string_view kMissing = "Element not exist s: ";
      const std::string index = e.message.starts_with(kMissing) ? e.message.substr(kMissing.size()) : "";
      if (!index.empty() && index.size() < 4 && index.find_first_not_of("0123456789") == std::string::npos &&
          std::stoul(index) >= args.size())
        note = explain::missing_argument(name, std::stoul(index), args);
    } catch (...) {
    }
    trail_note(note);
  } catch (...) {
    // no memory left for the explanation: the error goes on without it
  }
}
}  // namespace

std::vector<Mixed>& argument_stack() {
  thread_local std::vector<Mixed> stack;
  return stack;
}

void bind_arguments(const FuncInfo& f, const ArgStretch& args, const Mixed& call_node,
                    const char* too_many) {
  const size_t given = args.size();
  const size_t declared = f.params.size();
  if (given > declared) throw_script_error_at("FunctionParamsCountException", too_many, call_node);
  // Trailing parameters with a default may be left out; any other missing
  // parameter is an error.
  for (size_t i = given; i < declared; ++i)
    if (!f.params[i].default_value)
      throw_script_error_at("FunctionParamsCountException", "function call do not have enough params",
                            call_node);
  // Parameters are locals of the call: plain variables are stored straight
  // into their slots.
  if (f.plain_params && given == declared) {
    LocalTable& locals = state().local_vars;
    for (size_t i = 0; i < given; ++i) locals.set(f.param_ids[i], std::move(args[i]));
    return;
  }
  // Each value is reached anew: binding a parameter that is not a plain
  // variable may evaluate calls that push onto the stack.
  for (size_t i = 0; i < given; ++i) f.params[i].target->assign_var(std::move(args[i]));
  // Defaults are evaluated in the callee, after the given arguments are bound,
  // so a default may use the parameters before it.
  for (size_t i = given; i < declared; ++i)
    f.params[i].target->assign_var(f.params[i].default_value->eval());
}

namespace {
// Runs the body of a call whose arguments are bound and hands its value to
// `use` (see use_result).
template <class Use>
auto run_body(const FuncInfo& f, RuntimeState& st, const Use& use) {
  return use_result(f.body->exec(), st, use);
}

// A call of a function whose parameters are all plain variables, with every
// argument given: each argument is built where it waits for its slot (no
// argument stack), and binding moves it into the slot. The order is the
// usual one: arguments left to right in the caller, then the frame opens.
//
// It is flattened (QV_FLATTENED): binding is a few stores, and each call
// made for it would cost as much as the store.
template <class Use, size_t... I>
QV_FLATTENED auto call_direct(const FuncInfo& f, const std::vector<ExprPtr>& args,
                              [[maybe_unused]] uint32_t numbers, RuntimeState& st, const Mixed& call_node,
                              const Use& use, std::index_sequence<I...>) {
  [[maybe_unused]] std::array<Mixed, sizeof...(I)> values{argument_value(args, numbers, I)...};
  CallScope scope(st, call_node);
  [[maybe_unused]] LocalTable& locals = st.local_vars;
  (locals.set(f.param_ids[I], std::move(values[I])), ...);
  return run_body(f, st, use);
}
}  // namespace

Mixed call_user_function(const FuncInfo& f, const ArgStretch& args, const Mixed& call_node) {
  bind_arguments(f, args, call_node,
                 "function call should not have more params than function define");
  return run_body(f, state(), take_value);
}

const FuncInfo* CallExpr::find_user_function(RuntimeState& st) const {
  if (cached_state_ == &st) return cached_func_;
  auto it = st.funcs.first.find(name_);
  if (it == st.funcs.first.end()) return nullptr;
  cached_state_ = &st;
  cached_func_ = it->second;
  cached_direct_ = takes_directly(*cached_func_, args_.size());
  return cached_func_;
}

// call_function. The arguments are evaluated before the caller's locals are
// saved, so an assignment inside an argument (`@f $i++`) stays in effect
// after the call; everything the callee itself changes is undone. `use`
// receives the call's value (see run_body).
template <class Use>
auto CallExpr::call(const Use& use) const {
  if (log_enabled(kDebug)) log("call_function() " + name_, kDebug);
  check_stack(node());
  RuntimeState& st = state();
  if (builtin_) return use(call_builtin_function(st));
  // A function that exists already stays the one its name calls, so it can
  // be chosen before the arguments run. One whose parameters are all plain
  // variables and all given takes its arguments directly.
  if (const FuncInfo* known = find_user_function(st); known && cached_direct_)
    return by_argument_count(args_.size(), [&](auto arguments) QV_INLINE_BODY {
      return call_direct(*known, args_, number_args_, st, node(), use, arguments);
    });
  return use(call_through_stack(st));
}

Mixed CallExpr::eval() const { return call(take_value); }
double CallExpr::number() const { return call(read_number); }
bool CallExpr::truth() const { return call(read_truth); }
void CallExpr::run() const { call(drop_value); }

[[gnu::noinline]] Mixed CallExpr::call_builtin_function(RuntimeState& st) const {
  Mixed args;
  for (const ExprPtr& a : args_) args.push(a->eval());
  CallScope scope(st, node());
  try {
    return call_builtin(builtin_, args, node());
  } catch (...) {
    note_builtin_failure(name_, args, node());
    throw;
  }
}

[[gnu::noinline]] Mixed CallExpr::call_through_stack(RuntimeState& st) const {
  ArgStretch args;
  for (const ExprPtr& a : args_) args.push(a->eval());
  CallScope scope(st, node());
  const FuncInfo* f = find_user_function(st);
  if (!f) function_not_found(st, name_, node());
  return call_user_function(*f, args, node());
}

}  // namespace qv
