// The interpreter's entry point for the driver: a script's root block is
// translated and executed on a thread with a large stack.
#include "interp/interpreter.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include <exception>
#include <mutex>
#include <string>

#include "interp/code.h"
#include "interp/state.h"
#include "value/error_trail.h"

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

// Scripts that build many arrays touch a lot of fresh memory, and on a
// virtual machine every first touch of a 4 KB page is an expensive fault (in
// a loop filling a 400 x 400 grid they were a third of the run). A thread's
// allocator arena is one 64 MB aligned reservation whose first 32 MB are made
// usable at once (the top pad set below); asking for huge pages there lets
// the kernel back it 2 MB at a time. The probe must come from a fresh arena:
// its first block lies a few kilobytes past the reservation's start. Anything
// else (the main heap, a reused arena) is left as it is. The address
// checkers bring their own allocator, so their builds skip this.
void advise_huge_pages_for_arena() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  constexpr uintptr_t kReservation = uintptr_t{64} << 20;
  constexpr int kCollapse = 25;  // MADV_COLLAPSE, Linux 6.1 on
  void* probe = std::malloc(64);
  if (!probe) return;
  const uintptr_t at = reinterpret_cast<uintptr_t>(probe);
  std::free(probe);
  const uintptr_t base = at & ~(kReservation - 1);
  if (at - base > (uintptr_t{64} << 10)) return;
  madvise(reinterpret_cast<void*>(base), kReservation, MADV_HUGEPAGE);
  // The first 2 MB already has the arena's own header in small pages, so the
  // kernel would fill the rest of it a small page at a time: a fault per
  // 4 KB for the first blocks of every script. Collapsing it into one huge
  // page now saves those (kernels without the request refuse it; nothing
  // changes then).
  madvise(reinterpret_cast<void*>(base), uintptr_t{2} << 20, kCollapse);
#endif
}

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
    // A new thread arena starts with this much usable memory (see
    // advise_huge_pages_for_arena); it is only reserved until touched.
    mallopt(M_TOP_PAD, 32 << 20);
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
