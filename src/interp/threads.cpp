// Script threads. Placeholder: the thread builtins are registered but report
// that threads are not available yet; there is never a thread to wait for.
#include "interp/threads.h"

#include "interp/interpreter.h"
#include "value/exceptions.h"

namespace qv {

namespace {
[[noreturn]] void not_available() {
  throw QvlangInnerFunctionException("ThreadExecutionException", "threads are not available");
}
}  // namespace

Mixed qv_thread_start(const Mixed&) { not_available(); }
Mixed qv_thread_get_args(const Mixed&) { not_available(); }
Mixed qv_thread_return(const Mixed&) { not_available(); }
Mixed qv_thread_get_result(const Mixed&) { not_available(); }

void join_script_threads() {}

}  // namespace qv
