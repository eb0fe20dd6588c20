// What a builtin is, for both sides of the registry: the function type, a
// family's table of names, and the one reader of a builtin's arguments. The
// builtin families define tables of this shape; the interpreter's registry
// (interp/builtin_registry.h) holds them and calls them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "value/mixed.h"

namespace qv {

// A builtin takes the evaluated arguments (keys "0", "1", ...) and returns one
// value (an empty Mixed when it has nothing to return). Script-level errors
// are thrown as QvlangInnerFunctionException.
using BuiltinFn = Mixed (*)(const Mixed& args);
// Names without their "@", in registration order.
using BuiltinTable = std::vector<std::pair<const char*, BuiltinFn>>;

// The key of argument i; `spare` holds the text when it is not a fixed one.
std::string_view arg_key(int i, std::string& spare);
// The argument-reading helper every builtin uses: argument i, or an empty
// array value when the call has fewer arguments.
const Mixed& arg(const Mixed& args, int i);
inline int arg_count(const Mixed& args) { return static_cast<int>(args.size()); }

}  // namespace qv
