// Function calls: call_function (builtins first, then user functions) and
// call_user_function, with the scope rule of the language.
//
// A call does not give the callee a fresh table: the callee sees the caller's
// locals, adds its parameters, and whatever it changes is undone on return
// because the caller's local table and function level are put back. The local
// table is a copy-on-write Mixed, so saving it is a reference count and the
// first change inside the callee copies only the table's slots (each element
// copy is again a reference count), never the values themselves.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "interp/code.h"
#include "interp/state.h"
#include "interp/variables.h"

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
  StmtPtr body;
  Mixed node;
};

// Calls nested deeper than this raise RuntimeErrorException; the stack guard
// (state.h) stays as a backstop for deep nesting of other kinds.
inline constexpr int kMaxCallDepth = 50000;

// Saves the caller's local table and function level and raises the level;
// puts both back when it goes out of scope, however the call ends.
class CallScope {
 public:
  CallScope(RuntimeState& st, const Mixed& call_node)
      : st_(st), saved_locals_(st.local_vars), saved_level_(st.func_lv) {
    if (st.func_lv >= kMaxCallDepth) stack_exhausted(call_node);
    ++st.func_lv;
  }
  ~CallScope() {
    st_.local_vars = std::move(saved_locals_);
    st_.func_lv = saved_level_;
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  RuntimeState& st_;
  Mixed saved_locals_;
  int saved_level_;
};

// Binds the argument values to a function's parameters (as locals), checks
// their count and fills omitted trailing parameters from their defaults.
// `too_many` is the message for surplus arguments (functions and methods word
// it differently).
void bind_arguments(const FuncInfo& f, std::vector<Mixed>& args, const Mixed& call_node,
                    const char* too_many);

// call_user_function: runs f's body on bound arguments; the caller has already
// raised the level. The result is the body's value whatever its signal.
Mixed call_user_function(const FuncInfo& f, std::vector<Mixed>& args, const Mixed& call_node);

// "function_call" node: call_function.
class CallExpr : public Expr {
 public:
  CallExpr(Mixed node, std::string name, BuiltinFn builtin, std::vector<ExprPtr> args)
      : Expr(std::move(node)), name_(std::move(name)), builtin_(builtin), args_(std::move(args)) {}
  Mixed eval() const override;

 private:
  const FuncInfo* find_user_function(RuntimeState& st) const;

  std::string name_;
  BuiltinFn builtin_;  // resolved once: the registry never changes after start-up
  std::vector<ExprPtr> args_;
  // The user function found by the last call: a name, once defined, keeps its
  // first definition for the life of the state.
  mutable const RuntimeState* cached_state_ = nullptr;
  mutable const FuncInfo* cached_func_ = nullptr;
};

}  // namespace qv
