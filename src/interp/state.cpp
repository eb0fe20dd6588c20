// The runtime states of the main thread and of script threads, thread
// identity, and the stack floor of the recursion guard.
#include "interp/state.h"

#include <pthread.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "value/exceptions.h"

namespace qv {

constinit thread_local RuntimeState* t_state = nullptr;
constinit thread_local uintptr_t t_stack_floor = 0;
bool g_step_budget_on = false;
long long g_steps_left = 0;

namespace {
thread_local std::string t_id;  // "" until first asked (or adopted)
std::string g_main_id;

// Kept for the whole process and never destroyed: script threads may still be
// running when the process ends, and tearing large tables down at exit is
// wasted time.
std::unordered_map<std::string, std::unique_ptr<RuntimeState>>& thread_states() {
  static auto* table = new std::unordered_map<std::string, std::unique_ptr<RuntimeState>>();
  return *table;
}
}  // namespace

RuntimeState& main_state() {
  static RuntimeState* st = new RuntimeState();
  return *st;
}

std::string thread_id_text() {
  if (t_id.empty()) {
    std::ostringstream out;
    out << std::this_thread::get_id();
    t_id = out.str();
  }
  return t_id;
}

// The calling thread's state becomes the main state at once: a state it was
// bound to before, as some other thread, is not the main thread's.
void remember_main_thread() {
  g_main_id = thread_id_text();
  t_state = &main_state();
}

bool is_main_thread() { return thread_id_text() == g_main_id; }

void adopt_identity(const std::string& id, RuntimeState* st) {
  t_id = id;
  t_state = st;
}

std::mutex& registry_lock() {
  static std::mutex lock;
  return lock;
}

RuntimeState& bind_state() {
  if (t_stack_floor == 0) mark_stack_floor();
  if (is_main_thread()) {
    t_state = &main_state();
    return *t_state;
  }
  std::lock_guard<std::mutex> lock(registry_lock());
  auto& table = thread_states();
  auto it = table.find(thread_id_text());
  // A thread without a record (one that was not started as a script
  // thread) gets an empty state of its own rather than someone else's.
  if (it == table.end()) it = table.emplace(thread_id_text(), std::make_unique<RuntimeState>()).first;
  t_state = it->second.get();
  return *t_state;
}

RuntimeState& add_thread_state_locked(const std::string& id, Mixed globals) {
  auto st = std::make_unique<RuntimeState>();
  st->global_vars = std::move(globals);
  RuntimeState& ref = *st;
  thread_states()[id] = std::move(st);
  return ref;
}

void remove_thread_state_locked(const std::string& id) { thread_states().erase(id); }

void clear_thread_states_locked() { thread_states().clear(); }

void mark_stack_floor() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* base = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attr, &base, &size) == 0 && base != nullptr) {
    // Keep a reserve below the floor for unwinding and for builtins that the
    // last allowed frames may still call.
    size_t reserve = std::clamp<size_t>(size / 8, 256 * 1024, 16 * 1024 * 1024);
    t_stack_floor = reinterpret_cast<uintptr_t>(base) + reserve;
#if defined(__SANITIZE_ADDRESS__)
    // The address checker clears the stack state of frames an exception
    // leaves only when less than 64 MB of stack is in use; beyond that it
    // fails itself. Its builds therefore stop recursion just before.
    constexpr uintptr_t kCheckedStack = uintptr_t{62} << 20;
    const uintptr_t top = reinterpret_cast<uintptr_t>(base) + size;
    if (size > kCheckedStack) t_stack_floor = std::max(t_stack_floor, top - kCheckedStack);
#endif
  }
  pthread_attr_destroy(&attr);
}

void stack_exhausted(const Mixed& node) {
  throw_script_error_at("RuntimeErrorException",
                        "Call depth limit reached: too many nested calls", node);
}

void limit_steps(long long steps) {
  g_steps_left = steps;
  g_step_budget_on = true;
}

void steps_exhausted(const Mixed& node) {
  g_steps_left = 0;  // every later step fails too
  throw_script_error_at("RuntimeErrorException", "Step limit reached: the script ran too long", node);
}

}  // namespace qv
