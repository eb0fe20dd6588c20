// The math, random-number and time builtins (abs, rand_int, format_time, sleep, ...).
#pragma once

#include "value/builtin_fn.h"

namespace qv {

const BuiltinTable& math_builtins();

}  // namespace qv
