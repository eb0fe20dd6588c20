// The translator: structure nodes into the executable nodes of code.h, and
// what translation learns about the whole program (whether $? is ever read).
#pragma once

#include <atomic>

#include "interp/code.h"

namespace qv {

// Whether any code translated so far can read the answer variable $?: a
// read of $? or a call of `include` (which runs a script that may read it).
// While none can, nothing needs to store the answer: a script that never
// reads it does not pay for copying every statement's value (a long text
// built step by step would be copied at every step). Translation happens
// before the translated code runs, so the answer is stored from the start
// whenever it can be read at all.
extern std::atomic<bool> g_answer_read;
inline bool answer_is_read() { return g_answer_read.load(std::memory_order_relaxed); }
void note_answer_read();

// Translation of structure nodes. None of these throws for a
// malformed node; the fault is raised when the result runs.
ExprPtr compile_expr(const Mixed& node);
StmtPtr compile_stmt(const Mixed& node);
TargetPtr compile_target(const Mixed& node);

}  // namespace qv
