// Script threads: the thread builtins (thread_start, thread_get_args,
// thread_return, thread_get_result), the wait for threads nobody collected,
// and the way back to the driver that runs a thread's script.
#pragma once

#include <string>

#include "value/builtin_fn.h"
#include "value/mixed.h"

namespace qv {

// What a script thread needs from the program around the interpreter: the
// driver's whole run of a script file (the second of its two re-entries,
// with include), and the report of a script that failed. The driver hands
// them over at start-up; the interpreter never includes the driver.
struct ScriptHost {
  // Runs the file as a script of its own; its errors propagate.
  void (*run_file)(const std::string& path) = nullptr;
  // Writes the report of the error being handled, as a failed thread's.
  void (*report_failure)() = nullptr;
};
void set_script_host(const ScriptHost& host);

Mixed qv_thread_start(const Mixed& args);
Mixed qv_thread_get_args(const Mixed& args);
Mixed qv_thread_return(const Mixed& args);
Mixed qv_thread_get_result(const Mixed& args);
const BuiltinTable& thread_builtins();

// Joins the script threads that were never collected, after writing the
// "waiting for N unfinished threads" warning when there are any.
void join_script_threads();

}  // namespace qv
