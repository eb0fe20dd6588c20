// The core builtins (echo, print, get_args, use_language_file, exit) and the
// program-wide argument table that get_args reads.
#pragma once

#include <map>
#include <string>

#include "value/builtin_fn.h"

namespace qv {

// Script arguments by position: 0 is the script's own path.
using ArgTable = std::map<int, std::string>;

// The program-wide argument table, replaced by every run (read under a lock).
ArgTable get_arg_table();
void set_arg_table(const ArgTable& table);

const BuiltinTable& core_builtins();

}  // namespace qv
