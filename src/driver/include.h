// The include builtin: it runs another script file through the driver, so it
// lives here and registers itself like any builtin family.
#pragma once

#include "value/builtin_fn.h"

namespace qv {

const BuiltinTable& include_builtins();

}  // namespace qv
