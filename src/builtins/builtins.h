// The builtin registry: "@name" -> implementation. Each builtin family's
// source file holds the table of the names it registers.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "value/mixed.h"

namespace qv {

// A builtin takes the evaluated arguments (keys "0", "1", ...) and returns one
// value (an empty Mixed when it has nothing to return). Script-level errors
// are thrown as QvlangInnerFunctionException.
using BuiltinFn = Mixed (*)(const Mixed& args);
using BuiltinTable = std::vector<std::pair<const char*, BuiltinFn>>;

// Fills the registry once per process; later calls change nothing.
void register_builtins();
// Fills the registry (if not yet filled) and leaves out every builtin that
// reaches outside the process or waits: files, console input and shell,
// network and databases, script threads, include, use_language_file and
// sleep. Calls to those names then fail as calls to unknown functions.
void sandbox_builtins();
// The builtin registered under name ("@echo"), or nullptr.
BuiltinFn find_builtin(const std::string& name);
// Every registered name ("@echo", ...), for suggestions in error reports.
std::vector<std::string> builtin_names();
// call_builtin: runs a builtin on the evaluated arguments of a call. A
// QvlangInnerFunctionException it throws becomes the script exception of the
// same class and message placed at the call node.
Mixed call_builtin(BuiltinFn fn, const Mixed& args, const Mixed& call_node);
// The same for a call node whose "args" are already evaluated; throws
// QvLangFunctionNotFound when no builtin has the call's "name".
Mixed call_builtin(const Mixed& call_node);

// The family tables, in registration order.
const BuiltinTable& core_builtins();      // echo, print, get_args, include, ...
const BuiltinTable& string_builtins();    // strings and arrays
const BuiltinTable& regex_builtins();     // regular expressions
const BuiltinTable& file_builtins();      // files, console, shell
const BuiltinTable& network_builtins();   // HTTP and MySQL
const BuiltinTable& math_builtins();      // math, random, time

// One line of standard input without its line end, as @input reads it;
// false (and "") at the end of the input. The interactive session reads its
// lines here too when no line editor is used, so that it and @input share
// one buffer.
bool read_console_line(std::string& line);
// Whether standard input is at its end (waits for input when none is there).
bool console_input_ended();

// Closes every database connection still open (end of the program).
void close_all_connections();

// The argument-reading helper every builtin uses: argument i, or an empty
// array value when the call has fewer arguments.
const Mixed& arg(const Mixed& args, int i);
inline int arg_count(const Mixed& args) { return static_cast<int>(args.size()); }

}  // namespace qv
