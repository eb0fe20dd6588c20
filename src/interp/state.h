// The runtime state: the variables, the function level and the function and
// class tables of one thread of execution, and where each thread finds its own.
//
// The main thread's state is a program-wide object. Each script thread has a
// record in the thread-state table, keyed by its thread id text and guarded
// by the registry lock. A running script looks its record up once (on first
// use) and then keeps a thread-local pointer to it, so reading and writing
// variables never takes the lock: a record is created before its thread runs
// and removed only after the thread has ended.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "interp/var_tables.h"
#include "value/mixed.h"

namespace qv {

struct FuncInfo;
struct ClassRecord;

// User functions: every executed definition in registration order, and the
// first definition of each name (the one calls use).
struct FunctionTable {
  std::vector<std::shared_ptr<const FuncInfo>> entries;
  std::unordered_map<std::string, const FuncInfo*> first;
};

struct RuntimeState {
  GlobalTable global_vars;  // name -> value, at function level 0
  LocalTable local_vars;    // name -> value, of the running call (one table, no stack)
  Mixed answer_var;         // $?
  Mixed returned_value;     // the value of the `return` leaving a call
  int func_lv = 0;          // 0 at the top level, +1 per active call
  // The includes under way, innermost last: the file's path (made canonical)
  // and the function level its top-level statements run at.
  struct ActiveInclude {
    std::string path;
    int level;
  };
  std::vector<ActiveInclude> includes;
  FunctionTable funcs;
  std::unordered_map<std::string, std::shared_ptr<const ClassRecord>> classes;
};

// The current thread's state (bound on first use, see above). constinit
// tells every user that the variable needs no dynamic initialisation, so
// reads are a plain thread-pointer load with no call through the weak TLS
// init hook (which also confused the null-pointer sanitizer). The variable
// lives in the interpreter's executable itself, so its offset from the
// thread pointer is fixed when the program is linked and a read is one
// instruction (QV_HOT_TLS); code in a loadable module must not read it.
#define QV_HOT_TLS [[gnu::tls_model("local-exec")]]
QV_HOT_TLS extern constinit thread_local RuntimeState* t_state;
RuntimeState& bind_state();
inline RuntimeState& state() { return t_state ? *t_state : bind_state(); }
RuntimeState& main_state();

// Thread identity. A thread that runs a script on behalf of another (the
// interpreter's big-stack worker) carries the identity of the thread it works
// for, so these answer as for that thread.
std::string thread_id_text();
// Records the calling thread as the main thread (first step of main), whose
// state is main_state().
void remember_main_thread();
bool is_main_thread();
// Makes the calling thread act as `id` with `st` as its state (used by the
// worker that runs a script on a large stack).
void adopt_identity(const std::string& id, RuntimeState* st);

// The registry lock guards the thread-state table (and the thread tables of
// the thread builtins). The *_locked operations expect the caller to hold it.
std::mutex& registry_lock();
// A new record: globals = the given table, everything else empty.
RuntimeState& add_thread_state_locked(const std::string& id, Mixed globals);
void remove_thread_state_locked(const std::string& id);
void clear_thread_states_locked();

// Deep recursion guard: raises RuntimeErrorException (at `node`) when the
// current thread's stack is nearly used up, so runaway recursion becomes a
// script exception instead of a crash. The floor is set for the running
// thread by mark_stack_floor (0 = not yet known: no check). Every call checks
// it, and so does one node in every few levels of nested code (the
// translator places those, compile.cpp).
QV_HOT_TLS extern constinit thread_local uintptr_t t_stack_floor;
void mark_stack_floor();
[[noreturn]] void stack_exhausted(const Mixed& node);
inline void check_stack(const Mixed& node) {
  // The frame address, not a local's: a sanitizer may keep locals elsewhere.
  if (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < t_stack_floor) stack_exhausted(node);
}

// Step budget for running untrusted scripts (the fuzzer): while it is on,
// every call and every loop pass spends one step, and the step past the
// budget raises RuntimeErrorException (at `node`), as does every step after
// it, so a script that never ends stops soon after. Normal runs leave it off,
// which costs the hot paths one never-taken branch.
extern bool g_step_budget_on;
void limit_steps(long long steps);  // turns the budget on with this many steps
[[noreturn]] void steps_exhausted(const Mixed& node);
extern long long g_steps_left;
inline void count_step(const Mixed& node) {
  if (__builtin_expect(g_step_budget_on, false) && --g_steps_left < 0) steps_exhausted(node);
}

}  // namespace qv
