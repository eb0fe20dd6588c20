// The core builtins: echo, print, get_args, use_language_file and exit, and
// the argument table.
#include "builtins/core.h"

#include <mutex>
#include <shared_mutex>
#include <stdexcept>

#include "io/console.h"
#include "io/logger.h"
#include "io/source_file.h"
#include "value/builtin_fn.h"
#include "value/dump.h"
#include "value/exceptions.h"
#include "value/language.h"

namespace qv {

namespace {
std::shared_mutex g_args_lock;
ArgTable g_args;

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

ArgTable get_arg_table() {
  std::shared_lock lock(g_args_lock);
  return g_args;
}

void set_arg_table(const ArgTable& table) {
  std::unique_lock lock(g_args_lock);
  g_args = table;
}

const BuiltinTable& core_builtins() {
  static const BuiltinTable table = {
      {"echo", qv_echo},
      {"print", qv_print},
      {"get_args", qv_get_args},
      {"use_language_file", qv_use_language_file},
      {"exit", qv_exit},
  };
  return table;
}

}  // namespace qv
