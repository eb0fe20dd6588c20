// The regular-expression builtins (is_preg_match, preg_match_all, preg_replace_all).
#pragma once

#include "value/builtin_fn.h"

namespace qv {

const BuiltinTable& regex_builtins();

}  // namespace qv
