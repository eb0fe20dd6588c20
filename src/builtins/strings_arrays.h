// The string and array builtins (split, implode, size_of, str_pos, ...).
#pragma once

#include "value/builtin_fn.h"

namespace qv {

const BuiltinTable& string_builtins();

}  // namespace qv
