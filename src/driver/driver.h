// The program driver: the command line, the run of one script from its file
// to its exit status (re-entered by include and by script threads), the
// console writer, the end-of-run wait and the top-level error reports.
#pragma once

#include <map>
#include <string>

#include "value/mixed.h"

namespace qv {

using ArgTable = std::map<int, std::string>;

// Writes the bytes to standard output in one write and flushes.
void console_write(const std::string& text);
// Writes all the bytes to the file descriptor, however many writes it takes.
void write_fully(int fd, const std::string& text);
// The whole file as text, CR LF read as LF. Throws std::runtime_error when the
// path does not exist; an existing path that cannot be read gives "".
std::string read_source_file(const std::string& path);

// The program-wide argument table, replaced by every run (read under a lock).
ArgTable get_arg_table();
void set_arg_table(const ArgTable& table);

// Start-up work of every run: answers -v / -h (ending the process) and fills
// the process-wide tables.
void start_up();
// Runs one script: 0 after a completed run, 1 when it could not be loaded.
// Errors raised by the script itself propagate to the caller.
int run_script(int argc, const ArgTable& args);
// The part of run_script after the file is read: the language step, tokens,
// structure and execution of the script text. Returns as run_script does.
int run_source(std::string source);
// Sandboxed runs, for running untrusted text in-process (the fuzzer): the
// builtins that reach outside the process or wait are left out of the
// registry (see sandbox_builtins) and the language directive is not read.
// Call before the first run; there is no way back.
void enter_sandbox();
// Joins script threads nobody collected, then closes open connections.
void wait_for_threads();
// The whole program: main() calls this.
int run_main(int argc, char** argv);
// The one-line report main() writes for an error escaping a run; also used
// by script threads. Must be called while an exception is being handled.
std::string report_current_exception();
// The report of a script exception's object, opened by `prefix` ("QVError: "
// for the main script): the translated message and position, or the object's
// text when it has no properties.
std::string script_exception_report(const std::string& prefix, const Mixed& object);

}  // namespace qv
