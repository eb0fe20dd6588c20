// The interpreter: runs the structure tree against the runtime state.
#pragma once

#include "value/mixed.h"

namespace qv {

// Records the calling thread as the main thread (first step of main).
void remember_main_thread();
// Registers the built-in exception classes into the current thread's class
// table.
void register_exception_classes();
// Executes a script's root block; the result is discarded.
void run_structure(const Mixed& root);
// Joins the script threads that were never collected, after writing the
// "waiting for N unfinished threads" warning when there are any.
void join_script_threads();

}  // namespace qv
