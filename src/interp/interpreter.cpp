// The interpreter's entry point for the driver: a script's root block is
// translated and executed on a thread with a large stack.
#include "interp/interpreter.h"

#include <pthread.h>

#include <exception>
#include <string>

#include "interp/compile.h"
#include "interp/exec.h"
#include "interp/state.h"
#include "value/error_trail.h"
#include "value/memory.h"

namespace qv {

namespace {

thread_local bool t_on_interpreter_stack = false;

struct Job {
  const std::function<void()>* fn;
  std::string id;
  RuntimeState* state;
  SourceRef source;
  std::exception_ptr error;
  ErrorTrail trail;  // what the error recorded on its way out of the worker
};

void* run_job(void* p) {
  Job* job = static_cast<Job*>(p);
  advise_huge_pages_for_arena();
  adopt_identity(job->id, job->state);
  mark_interpreter_stack();
  SourceScope source(job->source);
  try {
    (*job->fn)();
  } catch (...) {
    job->error = std::current_exception();
    job->trail = take_trail();
  }
  return nullptr;
}
}  // namespace

void mark_interpreter_stack() {
  t_on_interpreter_stack = true;
  mark_stack_floor();
}

void run_on_interpreter_stack(const std::function<void()>& fn) {
  if (t_on_interpreter_stack) {
    fn();
    return;
  }
  tune_allocator();
  Job job{&fn, thread_id_text(), &state(), current_source(), nullptr, {}};
  for (size_t size : {size_t{1} << 30, size_t{256} << 20}) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) break;
    pthread_attr_setstacksize(&attr, size);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, run_job, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) continue;
    pthread_join(thread, nullptr);
    if (job.error) {
      put_trail(std::move(job.trail));
      std::rethrow_exception(job.error);
    }
    return;
  }
  // No thread could be made: run here; the stack guard still turns deep
  // recursion into a script exception, only sooner.
  fn();
}

void run_structure(const Mixed& root) {
  run_on_interpreter_stack([&] { qv_exec(root); });
}

namespace {
// Whether a statement's value is worth showing: an expression, not a
// statement that stores or defines something (those yield a value too).
bool shows_value(const Mixed& node) {
  const Mixed* type = node.is_array() ? node.find("type") : nullptr;
  if (!type) return true;
  for (const char* quiet : {"assignment", "inline_block", "func_def", "class_def"})
    if (type->to_string() == quiet) return false;
  return true;
}
}  // namespace

void run_entry(const Mixed& root, const std::function<void(const Mixed&)>& show) {
  // The shown value is the one the statement leaves in $?, which is kept
  // from now on (see code.h).
  note_answer_read();
  run_on_interpreter_stack([&] {
    for (const Entry& e : root.get("body").items()) {
      ExecResult r;
      try {
        r = qv_exec(e.value);
      } catch (...) {
        // As a block does for its statements: the entry is the call site of
        // a call the error left, and the place of an error without one.
        trail_site(e.value);
        trail_position(e.value);
        throw;
      }
      if (r.signal == Signal::kMixed && shows_value(e.value)) show(state().answer_var);
      if (r.signal != Signal::kNull && r.signal != Signal::kMixed) return;
    }
  });
}

}  // namespace qv
