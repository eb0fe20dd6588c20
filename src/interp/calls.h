// Function calls: call_function (builtins first, then user functions) and
// call_user_function, with the scope rule of the language.
//
// A call does not give the callee a fresh table: the callee sees the caller's
// locals, adds its parameters, and whatever it changes is undone on return
// because the caller's local table and function level are put back. The
// local table logs the first change a call makes to each slot and undoes the
// log when the call ends (var_tables.h), so a call costs nothing for the
// caller's locals that it leaves alone.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "interp/builtin_registry.h"
#include "interp/code.h"
#include "interp/exec.h"
#include "interp/state.h"
#include "interp/variables.h"
#include "value/error_trail.h"

namespace qv {

// A user function or method, translated once and shared by every table that
// holds it (the function table, classes that inherit or borrow it).
struct FuncInfo {
  struct Param {
    TargetPtr target;       // normally a variable
    ExprPtr default_value;  // null when the parameter has no default
  };
  std::string name;  // "@name"
  std::vector<Param> params;
  // When every parameter is a plain variable ($x): their variable numbers,
  // in order, so that binding them is a store into each slot.
  bool plain_params = false;
  std::vector<int> param_ids;
  StmtPtr body;
  Mixed node;
  // For error reports: the file it was defined in and its name in a chain
  // of calls ("@f", "^Class->@m").
  SourceRef source;
  std::string label;
};

// Calls nested deeper than this raise RuntimeErrorException; the stack guard
// (state.h) stays as a backstop for deep nesting of other kinds.
inline constexpr int kMaxCallDepth = 50000;

// Raises the function level and opens a frame of the local table; puts the
// level back and undoes the frame's changes when it goes out of scope,
// however the call ends.
class CallScope {
 public:
  CallScope(RuntimeState& st, const Mixed& call_node)
      : st_(st), saved_level_(checked_level(st, call_node)), frame_(st.local_vars) {
    ++st.func_lv;
  }
  ~CallScope() { st_.func_lv = saved_level_; }
  // The function level and local-table frame of the caller.
  int caller_level() const { return saved_level_; }
  uint64_t caller_frame() const { return frame_.outer(); }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  static int checked_level(const RuntimeState& st, const Mixed& call_node) {
    if (st.func_lv >= kMaxCallDepth) stack_exhausted(call_node);
    count_step(call_node);
    return st.func_lv;
  }

  RuntimeState& st_;
  int saved_level_;
  LocalTable::Frame frame_;
};

// The evaluated arguments of the calls in progress on this thread, one
// stretch per call (a stack, so that a call needs no allocation of its own).
// Method calls and calls that bind parameters one by one use it; a call of a
// few plain-variable parameters keeps its arguments on the machine stack.
// A call's stretch starts at the size the stack had before its arguments
// were pushed; ArgStretch pops it again.
std::vector<Mixed>& argument_stack();
class ArgStretch {
 public:
  ArgStretch() : stack_(argument_stack()), base_(stack_.size()) {}
  ~ArgStretch() { stack_.resize(base_); }
  ArgStretch(const ArgStretch&) = delete;
  ArgStretch& operator=(const ArgStretch&) = delete;
  void push(Mixed&& v) { stack_.push_back(std::move(v)); }
  // An empty value pushed, to be filled at once (the reference is good only
  // until the next push).
  Mixed& push_empty() { return stack_.emplace_back(); }
  size_t size() const { return stack_.size() - base_; }
  // The i-th value of the stretch. By position, not by a pointer kept
  // across calls: evaluating anything that pushes may move the stack.
  Mixed& operator[](size_t i) const { return stack_[base_ + i]; }

 private:
  std::vector<Mixed>& stack_;
  size_t base_;
};

// The paths of a call that run once per call are flattened (everything they
// call that can be inlined is): their steps are a few stores each, and a call
// made for each would cost as much as the step. The address checker gives
// every inlined local a guarded stack slot of its own, which would make each
// level of a recursion several times bigger, so its builds leave the
// flattening out.
#if defined(__SANITIZE_ADDRESS__)
#define QV_FLATTENED
#else
#define QV_FLATTENED [[gnu::flatten]]
#endif

// The largest call whose arguments are evaluated into place on the machine
// stack instead of onto the argument stack.
inline constexpr size_t kDirectArgs = 4;
// Whether a call of f with `given` arguments takes them on the machine stack:
// every parameter a plain variable, every one given, and few of them.
inline bool takes_directly(const FuncInfo& f, size_t given) {
  return f.plain_params && f.param_ids.size() == given && given <= kDirectArgs;
}
// Which of a call's direct arguments always make a number (bit i: argument
// i), worked out when the call is made.
inline uint32_t number_arguments(const std::vector<ExprPtr>& args) {
  uint32_t bits = 0;
  for (size_t i = 0; i < args.size() && i < kDirectArgs; ++i)
    if (args[i]->yields_number()) bits |= uint32_t{1} << i;
  return bits;
}
// The value of direct argument i: one that always makes a number is built
// from its number, one call of its node instead of two.
[[gnu::always_inline]] inline Mixed argument_value(const std::vector<ExprPtr>& args, uint32_t numbers,
                                                   size_t i) {
  return (numbers >> i) & 1 ? Mixed(args[i]->number()) : args[i]->eval();
}
// `direct(std::make_index_sequence<given>())` for a call that takes its
// `given` arguments directly (given <= kDirectArgs): the number of arguments
// becomes a constant of the code that evaluates and binds them.
template <class Direct>
[[gnu::always_inline]] inline auto by_argument_count(size_t given, const Direct& direct) {
  static_assert(kDirectArgs == 4, "one case for each count of direct arguments");
  switch (given) {
    case 0: return direct(std::make_index_sequence<0>());
    case 1: return direct(std::make_index_sequence<1>());
    case 2: return direct(std::make_index_sequence<2>());
    case 3: return direct(std::make_index_sequence<3>());
    default: return direct(std::make_index_sequence<4>());
  }
}

// The value of a body that ended with `r`, handed to `use`: the value of a
// `return` where it waits in the runtime state (as a Mixed& it may move
// from), so that a caller reading only its number copies nothing; any other
// value as a temporary.
template <class Use>
auto use_result(const ExecResult& r, RuntimeState& st, const Use& use) {
  if (r.signal == Signal::kReturn) return use(st.returned_value);
  return use(result_value(r));
}
// The uses of a call's value: the whole value, its number, its truth, none.
// A returned value read only for its number or truth, or not at all, stays
// where it waits when it is a number; any other value is let go at once, so
// that the runtime state holds no share of an array the caller may change
// next. A temporary is only read.
inline void let_go_unless_number(Mixed& waiting) {
  if (!waiting.is_number()) waiting = Mixed();
}
struct TakeValue {
  Mixed operator()(Mixed& waiting) const { return std::move(waiting); }
  Mixed operator()(Mixed&& value) const { return std::move(value); }
};
// A use that answers `read(value)`.
template <auto read>
struct ReadValue {
  auto operator()(Mixed& waiting) const {
    const auto answer = read(waiting);
    let_go_unless_number(waiting);
    return answer;
  }
  auto operator()(Mixed&& value) const { return read(value); }
};
inline constexpr TakeValue take_value;
inline constexpr ReadValue<[](const Mixed& v) { return v.number(); }> read_number;
inline constexpr ReadValue<[](const Mixed& v) { return v.truth(); }> read_truth;
// (drop_value answers true only because the call paths hold a use's answer
// in a variable.)
inline constexpr ReadValue<[](const Mixed&) { return true; }> drop_value;

// Binds the argument values to a function's parameters (as locals), checks
// their count and fills omitted trailing parameters from their defaults.
// `too_many` is the message for surplus arguments (functions and methods word
// it differently).
void bind_arguments(const FuncInfo& f, const ArgStretch& args, const Mixed& call_node,
                    const char* too_many);

// call_user_function: runs f's body on bound arguments; the caller has already
// raised the level. The result is the body's value whatever its signal.
Mixed call_user_function(const FuncInfo& f, const ArgStretch& args, const Mixed& call_node);

// "function_call" node: call_function.
class CallExpr final : public Expr {
 public:
  CallExpr(Mixed node, std::string name, BuiltinFn builtin, std::vector<ExprPtr> args)
      : Expr(std::move(node)),
        name_(std::move(name)),
        builtin_(builtin),
        args_(std::move(args)),
        number_args_(number_arguments(args_)) {}
  Mixed eval() const override;
  // The returned value is read where it waits, not moved out first.
  double number() const override;
  bool truth() const override;
  void run() const override;

 private:
  template <class Use>
  auto call(const Use& use) const;
  const FuncInfo* find_user_function(RuntimeState& st) const;
  // The paths of eval other than the direct call, kept out of line so that
  // the direct call's own code stays small.
  Mixed call_builtin_function(RuntimeState& st) const;
  Mixed call_through_stack(RuntimeState& st) const;

  std::string name_;
  BuiltinFn builtin_;  // resolved once: the registry never changes after start-up
  std::vector<ExprPtr> args_;
  uint32_t number_args_;  // number_arguments(args_)
  // The user function found by the last call: a name, once defined, keeps its
  // first definition for the life of the state.
  mutable const RuntimeState* cached_state_ = nullptr;
  mutable const FuncInfo* cached_func_ = nullptr;
  // Whether cached_func_ takes this call's arguments directly (all its
  // parameters plain variables, as many as the call gives).
  mutable bool cached_direct_ = false;
};

}  // namespace qv
