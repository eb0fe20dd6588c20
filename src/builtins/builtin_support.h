// Small shared pieces of the builtin families: the check for required
// arguments and the text of an argument.
#pragma once

#include <string>

#include "builtins/builtins.h"
#include "value/exceptions.h"

namespace qv {

// A builtin whose arguments 0 .. n-1 are required fails on the first missing
// one the way any element access on a missing key fails, so a call with too
// few arguments reports "Element not exist s: <index>".
inline void require_args(const Mixed& args, int n) {
  for (int i = 0; i < n; ++i)
    if (!args.has(std::to_string(i))) throw InternalException{"Element not exist s: " + std::to_string(i)};
}

// The text of argument i (to_string of its value; "" when it is missing).
inline std::string arg_text(const Mixed& args, int i) { return arg(args, i).to_string(); }

}  // namespace qv
