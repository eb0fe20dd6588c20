// The libFuzzer target: arbitrary bytes are taken as a script and run through
// the whole interpreter (language step aside): tokens, structure, execution
// and, for whatever escapes, the top-level report.
//
// The run is sandboxed (no files, shell, network, threads, input, sleep,
// include or language files: see enter_sandbox), a step budget ends scripts
// that would never end, and the allocator refuses single allocations and a
// resident size beyond fixed bounds (see __asan_default_options and the
// operator new below), so an input that only asks for endless time or memory
// ends as an ordinary error rather than as a timeout or out-of-memory report.
// What is left to report is a crash, a sanitizer finding or a leak.
//
// Scripts run on one long-lived host thread that acts as the program's main
// thread, so the interpreter needs no worker thread of its own per input
// (making and dropping its 1 GB stack costs more than a small script's whole
// run). The host's stack is smaller: AddressSanitizer cleans up the stack
// after an exception only when less than 64 MB of it is in use, so a deeper
// stack would leave stale poison behind and later report false errors. Deep
// recursion therefore meets the stack guard's error (the same script
// exception as the call-depth limit) well before the call-depth limit.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>

#include "driver/driver.h"
#include "interp/interpreter.h"
#include "interp/state.h"

namespace {
// Calls and loop passes one input may run: enough for every seed script,
// small enough that an endless loop ends within a fraction of a second.
constexpr long long kStepBudget = 50000;
constexpr size_t kHostStack = size_t{60} << 20;

void run_one(const std::string& source) {
  // Every input starts from an empty runtime state, set up as for a run of
  // a script file, with a fixed seed so that a finding replays the same way.
  qv::main_state() = qv::RuntimeState();
  qv::start_up();
  std::srand(1);
  qv::limit_steps(kStepBudget);
  try {
    qv::run_source(source);
  } catch (...) {
    // Past the memory bound every allocation fails until the process gives
    // memory back, and making the report allocates too: an input that ends
    // there ends as its error would.
    try {
      qv::report_current_exception();
    } catch (const std::bad_alloc&) {
    }
  }
  // The input's values go now, not when the next input starts, so that the
  // memory it held is given back before the fuzzer goes on.
  qv::main_state() = qv::RuntimeState();
}

// Past the memory bound the address checker refuses every allocation
// until its next look at the resident size finds the memory given back (an
// input's values are freed when it ends). The fuzzer's own next steps
// allocate too, so the host waits for that before it reports the input done;
// memory that never comes back is left to the fuzzer's own limit to report.
void wait_for_memory() {
  for (int tries = 0; tries < 500; ++tries) {
    if (void* p = std::malloc(1)) {
      std::free(p);
      return;
    }
    ::usleep(10000);
  }
}

// Runs before the first input: a script that goes through the paths whose
// per-thread tables are made on first use (the argument stack of a call of
// many arguments, joined text, the regex caches, an error's trail). The C library ends the
// process when it cannot record such a table's clean-up, so they are made
// here, while memory is plentiful, and not first by an input that has just
// reached the memory bound.
constexpr const char* kWarmUp =
    "^Warm:\n"
    "    $v: 0\n"
    "    @m $k:\n"
    "        return $k . $v\n"
    "$w: @new ^Warm\n"
    "$w >> @m 1\n"
    "@f $a, $b, $c, $d, $e:\n"
    "    return $a . $e\n"
    "@echo (@f 1, 2, 3, 4, 5)\n"
    "@echo (@is_preg_match \"/b+/u\", \"abbc\", true), (@is_preg_match \"/b+/\", \"abbc\", false)\n"
    "@no_such_function\n";

// The host thread's one-slot mailbox. Never destroyed: the host still waits
// on it when the process exits.
struct Mailbox {
  std::mutex lock;
  std::condition_variable wake;
  const std::string* job = nullptr;
  bool done = false;
};
Mailbox& mailbox() {
  static Mailbox* box = new Mailbox();
  return *box;
}

void* host_main(void*) {
  qv::remember_main_thread();
  qv::mark_interpreter_stack();
  run_one(kWarmUp);
  Mailbox& box = mailbox();
  std::unique_lock lock(box.lock);
  while (true) {
    box.wake.wait(lock, [&] { return box.job != nullptr; });
    run_one(*box.job);
    wait_for_memory();
    box.job = nullptr;
    box.done = true;
    box.wake.notify_all();
  }
  return nullptr;
}
}  // namespace

// Growth of values: a single allocation above 64 MB, or any allocation once
// the process holds more than 1.5 GB, fails with std::bad_alloc (which the
// run reports as out of memory) instead of ending the process; the fuzzer's
// own -rss_limit_mb stays above that bound.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=64:soft_rss_limit_mb=1536";
}

// The address checker's own operator new ends the process when its allocator
// refuses, whatever allocator_may_return_null says; only malloc returns null
// then. So new and delete go through malloc and free here, and a refusal
// becomes std::bad_alloc, as it does in a normal run when memory runs out
// (a growing std::string or vector, not only the interpreter's own blocks).
// malloc and free are still the checker's, so every other finding stays.
void* operator new(std::size_t n) {
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new(std::size_t n, std::align_val_t align) {
  void* p = nullptr;
  if (posix_memalign(&p, static_cast<std::size_t>(align), n ? n : 1) == 0) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t align) { return ::operator new(n, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Scripts print a lot; the fuzzer's own report goes to standard error.
  int null_fd = ::open("/dev/null", O_WRONLY);
  if (null_fd >= 0) {
    ::dup2(null_fd, STDOUT_FILENO);
    ::close(null_fd);
  }
  qv::set_arg_table(qv::ArgTable{{0, "fuzz.qvc"}});
  qv::enter_sandbox();
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kHostStack);
  pthread_t host;
  if (pthread_create(&host, &attr, host_main, nullptr) != 0) std::abort();
  pthread_attr_destroy(&attr);
  pthread_detach(host);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string source(reinterpret_cast<const char*>(data), size);
  Mailbox& box = mailbox();
  std::unique_lock lock(box.lock);
  box.job = &source;
  box.done = false;
  box.wake.notify_all();
  box.wake.wait(lock, [&] { return box.done; });
  return 0;
}
