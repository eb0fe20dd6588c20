// The interpreter's entry point for the driver: a script's root block is
// translated and executed on a thread with a large stack.
#include "interp/interpreter.h"

#include <malloc.h>
#include <pthread.h>

#include <exception>
#include <mutex>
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
  mark_interpreter_stack();
  try {
    (*job->fn)();
  } catch (...) {
    job->error = std::current_exception();
  }
  return nullptr;
}
// Scripts often grow one large value step by step (a text built with .:),
// so a block of the same size is freed and allocated again on every step.
// With the allocator's default thresholds such blocks are returned to the
// system and faulted back in each time, which costs far more than copying
// them; keeping them in the process makes that loop twenty times faster.
void tune_allocator() {
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
  });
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
  run_on_interpreter_stack([&] { qv_exec(root); });
}

}  // namespace qv
