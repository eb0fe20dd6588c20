// The network module, loaded on first use: the HTTP and database builtins
// reach libcurl and the database connector only through it, so a run that
// never calls them never loads those libraries.
#pragma once

#include "builtins/network_module_api.h"

namespace qv {

// The module's entry points. The first call from any thread loads the module
// (once per process): the file QVLANG_NETWORK_MODULE names when that is set,
// else the one next to the executable (a build folder), else the installed one
// in lib/qvlang beside the executable's folder. When the module cannot be
// loaded, this and every later call raise the inner-function error of class
// exception_class with a message naming the module and the loader's reason.
const network::Api& network_module(const char* exception_class);

// Closes every database connection still open (end of the program); nothing
// to do when the module was never loaded.
void close_all_connections();

}  // namespace qv
