// The interpreter's entry point for the driver: a script's root block is
// translated and executed on a thread with a large stack.
#include "interp/interpreter.h"

#include <pthread.h>

#include <exception>
#include <string>

#include "interp/code.h"
#include "interp/state.h"

namespace qv {

namespace {
thread_local bool t_on_interpreter_stack = false;

struct Job {
  const std::function<void()>* fn;
  std::string id;
  RuntimeState* state;
  std::exception_ptr error;
};

void* run_job(void* p) {
  Job* job = static_cast<Job*>(p);
  adopt_identity(job->id, job->state);
  t_on_interpreter_stack = true;
  mark_stack_floor();
  try {
    (*job->fn)();
  } catch (...) {
    job->error = std::current_exception();
  }
  return nullptr;
}
}  // namespace

void run_on_interpreter_stack(const std::function<void()>& fn) {
  if (t_on_interpreter_stack) {
    fn();
    return;
  }
  Job job{&fn, thread_id_text(), &state(), nullptr};
  for (size_t size : {size_t{1} << 30, size_t{256} << 20}) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) break;
    pthread_attr_setstacksize(&attr, size);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, run_job, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) continue;
    pthread_join(thread, nullptr);
    if (job.error) std::rethrow_exception(job.error);
    return;
  }
  // No thread could be made: run here; the stack guard still turns deep
  // recursion into a script exception, only sooner.
  fn();
}

void run_structure(const Mixed& root) {
  run_on_interpreter_stack([&] { compile_stmt(root)->exec(); });
}

}  // namespace qv
