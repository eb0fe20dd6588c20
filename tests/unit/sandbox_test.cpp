// Sandboxed runs (what the fuzzer runs untrusted text with): the builtins
// that reach outside the process are gone, the language directive is not
// read, and the step budget ends scripts that would never end. Sandboxing
// cannot be undone, so each test runs in a child process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "driver/driver.h"
#include "interp/builtin_registry.h"
#include "interp/interpreter.h"
#include "interp/state.h"
#include "value/exceptions.h"

using namespace qv;

namespace {
// Ends the child: status 0 when `problems` is empty, else 1 with them shown.
[[noreturn]] void finish(const std::string& problems) {
  std::fputs(problems.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(problems.empty() ? 0 : 1);
}

std::string global_text(const char* name) {
  const Mixed* v = state().global_vars.find(name);
  return v ? v->to_string() : "(unset)";
}

// Runs a script in a fresh sandboxed state with the given step budget.
void run_sandboxed(const std::string& source, long long steps) {
  remember_main_thread();
  set_arg_table(ArgTable{{0, "sandboxed.qvc"}});
  enter_sandbox();
  start_up();
  limit_steps(steps);
  run_source(source);
}
}  // namespace

TEST(Sandbox, LeavesOutTheBuiltinsThatReachOutside) {
  EXPECT_EXIT(
      {
        enter_sandbox();
        std::string problems;
        for (const char* name : {"@file_read", "@file_write", "@shell", "@input", "@read", "@include",
                                 "@use_language_file", "@sleep", "@thread_start", "@thread_get_result",
                                 "@mysql_query", "@call_restapi"})
          if (find_builtin(name)) problems += std::string("still there: ") + name + "\n";
        for (const char* name : {"@echo", "@new", "@str_len", "@preg_match_all", "@rand_int", "@time"})
          if (!find_builtin(name)) problems += std::string("missing: ") + name + "\n";
        finish(problems);
      },
      ::testing::ExitedWithCode(0), "");
}

// Endless loops and endless recursion end at the budget with a catchable
// error; once spent, the budget stays spent, so a handler that loops again
// ends too. The language directive names an invalid language file, which
// would stop the run if it were read.
TEST(Sandbox, StepBudgetEndsLoopsAndRecursion) {
  EXPECT_EXIT(
      {
        const std::string language = "/tmp/qv_sandbox_language_" + std::to_string(::getpid());
        std::ofstream(language) << "not a language line\n";
        run_sandboxed("#\n#language_file " + language + "\n" + R"($n: 0
try
    while true
        $n++
catch ^RuntimeErrorException $e
    $msg: $e >> $msg
@down $k:
    return (@down $k + 1)
try
    @down 0
catch ^RuntimeErrorException $e
    $second: $e >> $msg
try
    for $i: 0, true, $i++
        $n++
catch ^RuntimeErrorException $e
    $third: "ended"
)",
                      1000);
        std::remove(language.c_str());
        std::string problems;
        if (global_text("$n") != "1000") problems += "loop passes: " + global_text("$n") + "\n";
        if (global_text("$msg") != "Step limit reached: the script ran too long")
          problems += "message: " + global_text("$msg") + "\n";
        if (global_text("$second") != global_text("$msg")) problems += "recursion: " + global_text("$second") + "\n";
        if (global_text("$third") != "ended") problems += "spent budget: " + global_text("$third") + "\n";
        finish(problems);
      },
      ::testing::ExitedWithCode(0), "");
}

// A sandboxed script may still try the left-out names: they are unknown
// functions, an ordinary catchable error.
TEST(Sandbox, LeftOutBuiltinsAreUnknownFunctions) {
  EXPECT_EXIT(
      {
        run_sandboxed(R"(try
    @shell "touch /tmp/qv_sandbox_escape"
catch ^FunctionNotFoundException $e
    $caught: $e >> $msg
)",
                      1000);
        finish(global_text("$caught") == "Cannot find the function anywhere"
                   ? ""
                   : "caught: " + global_text("$caught") + "\n");
      },
      ::testing::ExitedWithCode(0), "");
}
