// The core builtins: echo, print, get_args, use_language_file, include,
// exit and new, and the registration of the thread builtins.
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "builtins/builtins.h"
#include "driver/driver.h"
#include "driver/dump.h"
#include "driver/logger.h"
#include "front/language.h"
#include "interp/classes.h"
#include "interp/state.h"
#include "interp/threads.h"
#include "value/exceptions.h"

namespace qv {

namespace {

// The arguments' texts without separator, then one line end, in one write.
Mixed qv_echo(const Mixed& args) {
  if (log_enabled(kDebug)) log("qv_echo(): ", kDebug);
  std::string out;
  for (const Entry& e : args.items()) out += e.value.to_string();
  out += '\n';
  console_write(out);
  return Mixed();
}

// The structure dump of the first argument.
Mixed qv_print(const Mixed& args) {
  if (log_enabled(kDebug)) log("qv_print(): ", kDebug);
  if (arg_count(args) < 1)
    throw QvlangInnerFunctionException("FunctionParamsCountException", "print requires 1 arg");
  print_value(arg(args, 0));
  return Mixed();
}

// The program-wide argument table: the command line after the program name,
// or the path of the latest include or script thread.
Mixed qv_get_args(const Mixed&) {
  if (log_enabled(kDebug)) log("qv_get_args(): ", kDebug);
  Mixed out;
  for (const auto& [index, text] : get_arg_table()) out.push(Mixed(text));
  return out;
}

// Reads a language directive from the named file; the tables it builds apply
// to scripts tokenized from now on (include, threads) and to later output.
Mixed qv_use_language_file(const Mixed& args) {
  std::string text;
  try {
    text = read_source_file(arg(args, 0).text());
  } catch (const std::exception&) {
    console_write("Warning: cannot access language file. Using default language.");
  }
  apply_language_directive(text);
  return Mixed();
}

// Runs another script file here, on the same runtime state, at the level of
// the call: only allowed outside functions (the builtin itself runs one level
// above its caller).
// include runs at the top level of the main script or of an included file
// (the level seen here is one above the caller's), never inside a function
// body. A file that is already being included (directly or through a cycle)
// is refused instead of recursing without end.
Mixed qv_include(const Mixed& args) {
  RuntimeState& st = state();
  const int top_level = st.includes.empty() ? 1 : st.includes.back().level + 1;
  if (st.func_lv > top_level)
    throw QvlangInnerFunctionException("SyntaxErrorException", "cannot call include() in function.");
  const std::string path = arg(args, 0).text();
  std::error_code error;
  std::string canonical = std::filesystem::weakly_canonical(path, error).string();
  if (error) canonical = path;
  for (const RuntimeState::ActiveInclude& active : st.includes)
    if (active.path == canonical)
      throw QvlangInnerFunctionException("ImportException",
                                         "include() cycle: " + path + " is already being included");
  st.includes.push_back({canonical, st.func_lv});
  struct Pop {
    RuntimeState& st;
    ~Pop() { st.includes.pop_back(); }
  } pop{st};
  return Mixed(run_script(2, ArgTable{{0, path}}));
}

// Ends the program with the given status (0 without one) through the usual
// end of a run; on a script thread it ends that thread's script only. A
// status the system cannot report (above 255, negative, a fraction, not a
// number) is refused rather than cut down to another number.
Mixed qv_exit(const Mixed& args) {
  int status = 0;
  if (arg_count(args) > 0) {
    const Mixed& value = arg(args, 0);
    const double n = value.is_number() ? value.number() : -1;
    if (n < 0 || n > 255 || n != static_cast<int>(n))
      throw QvlangInnerFunctionException("TypeErrorException",
                                         "exit status must be a whole number from 0 to 255");
    status = static_cast<int>(n);
  }
  throw ScriptExitException{status};
}

}  // namespace

const BuiltinTable& core_builtins() {
  static const BuiltinTable table = {
      {"echo", qv_echo},
      {"print", qv_print},
      {"get_args", qv_get_args},
      {"use_language_file", qv_use_language_file},
      {"new", qv_new},
      {"thread_start", qv_thread_start},
      {"thread_get_args", qv_thread_get_args},
      {"thread_return", qv_thread_return},
      {"thread_get_result", qv_thread_get_result},
      {"include", qv_include},
      {"exit", qv_exit},
  };
  return table;
}

}  // namespace qv
