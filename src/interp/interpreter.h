// The interpreter: runs the structure tree against the runtime state.
#pragma once

#include <functional>

#include "value/mixed.h"

namespace qv {

// Executes a script's root block; the result is discarded.
void run_structure(const Mixed& root);
// Runs the statements of a root block one at a time, as the interactive
// session runs each entry at the top level, and hands the value of every
// expression statement (not an assignment or a definition) to `show`. A
// break, continue or return ends the entry, as it would end a script.
void run_entry(const Mixed& root, const std::function<void(const Mixed&)>& show);

// Runs fn on a thread with a large stack (1 GB reserved, committed only as
// used) that acts as the calling thread: same thread identity, same runtime
// state. Deeply recursive scripts then reach the interpreter's own call-depth
// error long before the process could run out of stack. Exceptions travel
// back to the caller unchanged. Nested uses run fn directly.
void run_on_interpreter_stack(const std::function<void()>& fn);
// Declares the calling thread's own stack large enough for scripts (a script
// thread is started with one): run_on_interpreter_stack then runs directly on
// it, and the stack guard measures it.
void mark_interpreter_stack();

}  // namespace qv
