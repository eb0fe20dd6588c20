// The program driver: the command line, the run of one script from its file
// to its exit status (re-entered by include and by script threads), the
// end-of-run wait and the top-level error reports.
#pragma once

#include <string>

#include "builtins/core.h"
#include "value/error_trail.h"
#include "value/mixed.h"

namespace qv {

inline constexpr const char* kVersion = "1.0.8";

// How the program was started; main() chooses from the first command-line
// argument (the only one that can be an option).
enum class Launch {
  kScriptFile,  // qvlang [script.qvc [args...]]: the file, test.qvc without one
  kCode,        // qvlang -e CODE [args...]: CODE is the script, named "-e"
  kStdin,       // qvlang - [args...]: the script read from standard input, "<stdin>"
  kSession,     // qvlang -i [args...]: the interactive session, "<stdin>"
};

// Start-up work of every run: answers -v / -h (ending the process) and fills
// the process-wide tables.
void start_up();
// Runs one script: 0 after a completed run, 1 when it could not be loaded.
// Errors raised by the script itself propagate to the caller.
int run_script(int argc, const ArgTable& args);
// The part of run_script after the file is read: the language step, tokens,
// structure and execution of the script text. Returns as run_script does.
int run_source(std::string source);
// run_source for a script called `name` (a path, "-e" or "<stdin>"): reports
// of errors that leave it name it and quote its lines.
int run_named_source(const std::string& name, std::string source);
// Sandboxed runs, for running untrusted text in-process (the fuzzer): the
// builtins that reach outside the process or wait are left out of the
// registry (see sandbox_builtins) and the language directive is not read.
// Call before the first run; there is no way back.
void enter_sandbox();
// Joins script threads nobody collected, then closes open connections.
void wait_for_threads();
// The whole program for a launch: the run, the wait for script threads and
// the exit status (the one @exit gave, when it was called). main() calls this
// with its own arguments.
int run_main(Launch launch, int argc, char** argv);
// What `qvlang --help` prints: every option and environment variable.
std::string help_text();
// The one-line report main() writes for an error escaping a run; also used
// by script threads. Must be called while an exception is being handled.
std::string report_current_exception();
// Writes that report for the error being handled, as for an error that ends
// the run: main() and the interactive session (where the program goes on
// after it: `goes_on` then ends the report's line when it has no line end).
// The context block follows on standard error; `script` is the text the run
// started from, when no file holds it.
void write_uncaught_report(bool goes_on, const SourceRef& script = nullptr);
// The report of a script exception's object, opened by `prefix` ("QVError: "
// for the main script): the translated message and position, or the object's
// text when it has no properties.
std::string script_exception_report(const std::string& prefix, const Mixed& object);

}  // namespace qv
