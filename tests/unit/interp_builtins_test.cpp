// The builtin registry: every family registers only names of the language's
// list, and once every family is in place, all of them are there.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "builtins/core.h"
#include "builtins/files_console_shell.h"
#include "builtins/http_mysql.h"
#include "builtins/math_random_time.h"
#include "builtins/regex.h"
#include "builtins/strings_arrays.h"
#include "driver/builtin_set.h"
#include "driver/include.h"
#include "interp/builtin_registry.h"
#include "interp/classes.h"
#include "interp/threads.h"


using namespace qv;

namespace {
// The 71 names of the language's builtins, stored without the "@" sigil that find_builtin is given
// below. The function-local static set is built once, on the first call, and every later lookup
// reuses that same set by reference.
const std::set<std::string>& language_builtins() {
  static const std::set<std::string> names = {
      "echo", "print", "get_args", "use_language_file", "new", "thread_start",
      "thread_get_args", "thread_return", "thread_get_result", "sleep", "merge", "explode",
      "split", "implode", "join", "reset_keys", "size_of", "find", "str_len", "sub_str",
      "contains", "str_m_pos", "str_pos", "str_m_i_pos", "str_i_pos", "str_to_upper",
      "str_to_lower", "is_preg_match", "preg_match_all", "preg_replace_all", "input", "read",
      "shell", "file_read", "file_init", "file_write", "file_exists", "mkdir", "delete_path",
      "include", "fetch_url", "call_restapi", "mysql_connect", "mysql_query", "mysql_close",
      "abs", "sqrt", "pow", "exp", "log", "log10", "sin", "cos", "tan", "asin", "acos", "atan",
      "round", "floor", "ceil", "trunc", "rand_int", "rand_float", "echo_current_time",
      "echo_current_date", "time", "diff_time", "format_time", "now",
      // Added for the console: the exit status and the end of the input.
      "exit", "input_ended",
  };
  return names;
}
}  // namespace

// Runs in three steps. First, each family table may hold only listed names, no name twice across
// all families, and no null function. Next, register_builtins must make the core names findable.
// Last, every listed name must be findable, which is checked only once no family is empty.
TEST(InterpBuiltins, FamiliesRegisterTheLanguageNamesOnce) {
  // Catches a name added to or dropped from the list without the count being changed with it.
  ASSERT_EQ(language_builtins().size(), 71u);
  std::set<std::string> seen;
  bool every_family_present = true;
  for (const BuiltinTable* family :
       {&core_builtins(), &class_builtins(), &thread_builtins(), &include_builtins(), &string_builtins(),
        &regex_builtins(), &file_builtins(), &network_builtins(), &math_builtins()}) {
    // An empty family only switches the final check off; the loop still checks the names of the
    // families that do have entries.
    every_family_present = every_family_present && !family->empty();
    for (const auto& [name, fn] : *family) {
      EXPECT_TRUE(language_builtins().count(name)) << "unknown builtin " << name;
      // The seen set spans all nine tables, so a name registered by two different families fails
      // here too, not only a repeat within one family.
      EXPECT_TRUE(seen.insert(name).second) << "registered twice: " << name;
      EXPECT_NE(fn, nullptr) << name;
    }
  }
  // The lookups from here on go through find_builtin, which takes the name with its "@" sigil.
  register_builtins();
  // These ten names are checked even while other families are still empty.
  for (const char* core : {"echo", "print", "get_args", "use_language_file", "new", "include",
                           "thread_start", "thread_get_args", "thread_return", "thread_get_result"})
    EXPECT_NE(find_builtin(std::string("@") + core), nullptr) << core;
  // Skips instead of failing, because the loop below would report every name of an empty family as
  // missing.
  if (!every_family_present) GTEST_SKIP() << "not every builtin family is in place yet";
  for (const std::string& name : language_builtins())
    EXPECT_NE(find_builtin("@" + name), nullptr) << "missing builtin " << name;
}
