// The builtin registry: "@name" -> implementation. The interpreter owns it and
// calls through it; the builtin families, and the interpreter's own builtins
// (new, the thread builtins), hand it their tables at start-up, before the
// first script is translated, and from then on it is only read.
#pragma once

#include <string>
#include <vector>

#include "value/builtin_fn.h"
#include "value/mixed.h"

namespace qv {

// Registers every name of the table as "@name"; a name registered already
// keeps its first implementation.
void register_builtin_table(const BuiltinTable& table);
// Removes the table's names, or one name ("@sleep"), from the registry;
// calls to them then fail as calls to unknown functions.
void unregister_builtin_table(const BuiltinTable& table);
void unregister_builtin(const std::string& name);
// The builtin registered under name ("@echo"), or nullptr.
BuiltinFn find_builtin(const std::string& name);
// Every registered name ("@echo", ...), for suggestions in error reports.
std::vector<std::string> builtin_names();
// call_builtin: runs a builtin on the evaluated arguments of a call. A
// QvlangInnerFunctionException it throws becomes the script exception of the
// same class and message placed at the call node.
Mixed call_builtin(BuiltinFn fn, const Mixed& args, const Mixed& call_node);

}  // namespace qv
