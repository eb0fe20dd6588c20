// Placeholder until the interpreter lands.
#include "interp/interpreter.h"

namespace qv {

void remember_main_thread() {}
void register_exception_classes() {}
void run_structure(const Mixed&) {}
void join_script_threads() {}

}  // namespace qv
