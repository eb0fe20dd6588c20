// The one visible table of builtin families. Each family keeps its names
// beside its code: the builtin families in builtins/, new with the classes and
// the thread builtins with the threads in interp/, include here in the driver.
#include "driver/builtin_set.h"

#include <mutex>

#include "builtins/core.h"
#include "builtins/files_console_shell.h"
#include "builtins/http_mysql.h"
#include "builtins/math_random_time.h"
#include "builtins/regex.h"
#include "builtins/strings_arrays.h"
#include "driver/include.h"
#include "interp/builtin_registry.h"
#include "interp/classes.h"
#include "interp/threads.h"

namespace qv {

void register_builtins() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const BuiltinTable* family :
         {&core_builtins(), &class_builtins(), &thread_builtins(), &include_builtins(),
          &string_builtins(), &regex_builtins(), &file_builtins(), &network_builtins(),
          &math_builtins()})
      register_builtin_table(*family);
  });
}

void sandbox_builtins() {
  register_builtins();
  for (const BuiltinTable* family :
       {&file_builtins(), &network_builtins(), &thread_builtins(), &include_builtins()})
    unregister_builtin_table(*family);
  for (const char* name : {"@use_language_file", "@sleep"}) unregister_builtin(name);
}

}  // namespace qv
