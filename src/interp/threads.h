// The thread builtins: thread_start, thread_get_args, thread_return and
// thread_get_result (registered by the core builtin family).
#pragma once

#include "value/mixed.h"

namespace qv {

Mixed qv_thread_start(const Mixed& args);
Mixed qv_thread_get_args(const Mixed& args);
Mixed qv_thread_return(const Mixed& args);
Mixed qv_thread_get_result(const Mixed& args);

}  // namespace qv
