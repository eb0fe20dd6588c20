// Script threads: thread_start runs another script file on a new thread with
// a runtime state of its own, the two scripts exchange one input and one
// output value, the main script collects the output with thread_get_result,
// and the driver joins the threads nobody collected when the main script ends.
//
// Three tables keyed by a thread's id text live under the registry lock: the
// thread table (handles, here), the I/O table (input and output, here) and the
// thread-state table (state.cpp). Only the main thread adds and removes
// entries; a script thread reads its own input and writes its own output. The
// lock is never held while a script runs or while a thread is joined.
#include "interp/threads.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "interp/interpreter.h"
#include "interp/state.h"
#include "io/console.h"
#include "value/builtin_fn.h"
#include "value/exception_classes.h"
#include "value/exceptions.h"
#include "value/language.h"

namespace qv {

namespace {

// Each script thread reserves this much stack (committed only as used), the
// later sizes being fallbacks when the system refuses. A quarter of the main
// script's stack keeps fifty threads well inside the address space while
// still allowing deep recursion; the stack guard turns the end of it into a
// script exception like on the main script.
constexpr size_t kThreadStackSizes[] = {size_t{256} << 20, size_t{64} << 20, size_t{16} << 20};

struct ThreadEntry {
  pthread_t handle;
  unsigned long long order;  // start order: the exit wait joins in this order
  bool joinable = true;      // false once the exit wait has joined it
};

struct ThreadIo {
  Mixed input;
  Mixed output;  // empty until thread_return (or false after a failure)
};

struct ThreadTables {
  std::unordered_map<std::string, ThreadEntry> threads;
  std::unordered_map<std::string, ThreadIo> io;
  unsigned long long started = 0;
};

// Guarded by registry_lock(). Never destroyed: the process may end while
// script threads still use it.
ThreadTables& tables() {
  static auto* t = new ThreadTables();
  return *t;
}

[[noreturn]] void thread_error(const char* message) {
  throw QvlangInnerFunctionException(exception_class::kThreadExecution, message);
}

// What a new thread is handed: the script to run and where to publish its id.
struct StartJob {
  std::string path;
  std::promise<std::string> id;
};

void set_own_output(const Mixed& value) {
  std::lock_guard<std::mutex> lock(registry_lock());
  auto it = tables().io.find(thread_id_text());
  if (it != tables().io.end()) it->second.output = value;
}

ScriptHost g_host;  // set by the driver before any script runs

// The body of every script thread: the whole driver run on the named file,
// with this thread's own record as its runtime state.
void run_thread_script(const std::string& path) {
  try {
    g_host.run_file(path);
  } catch (const ThreadReturnException&) {
    // thread_return ended the script; it has set the output.
  } catch (const ScriptExitException&) {
    // @exit on a script thread ends its script only; the output stays as
    // it was, as when the script runs to its end.
  } catch (...) {
    set_own_output(Mixed(false));
    g_host.report_failure();
  }
}

void* thread_main(void* raw) {
  std::string path;
  {
    std::unique_ptr<StartJob> job(static_cast<StartJob*>(raw));
    path = job->path;
    job->id.set_value(thread_id_text());
  }
  // thread_start holds the lock until all three entries exist.
  { std::lock_guard<std::mutex> wait_for_registration(registry_lock()); }
  mark_interpreter_stack();
  run_thread_script(path);
  return nullptr;
}

// Starts thread_main on a new thread with a large stack; returns its handle
// and id text. Called with the registry lock held.
std::pair<pthread_t, std::string> start_script_thread(const std::string& path) {
  int rc = 0;
  for (size_t size : kThreadStackSizes) {
    auto job = std::make_unique<StartJob>();
    job->path = path;
    std::future<std::string> id = job->id.get_future();
    pthread_attr_t attr;
    if ((rc = pthread_attr_init(&attr)) != 0) break;
    pthread_attr_setstacksize(&attr, size);
    pthread_t handle;
    use_shared_counts();  // from here on two threads may share values
    rc = pthread_create(&handle, &attr, thread_main, job.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) continue;
    job.release();  // the thread owns it now
    return {handle, id.get()};
  }
  throw InternalException{std::string("cannot start a script thread: ") + std::strerror(rc)};
}

}  // namespace

void set_script_host(const ScriptHost& host) { g_host = host; }

Mixed qv_thread_start(const Mixed& args) {
  if (!is_main_thread()) thread_error("not in main class to wait sub threads");
  if (!args.has("0")) thread_error("qv_thread_start() not enough args");
  const std::string path = arg(args, 0).text();
  ThreadIo io{arg(args, 1), Mixed()};  // no input: an empty value
  // The new thread starts from the main script's globals as they are now.
  Mixed globals = state().global_vars;

  std::lock_guard<std::mutex> lock(registry_lock());
  auto [handle, id] = start_script_thread(path);
  ThreadTables& t = tables();
  t.threads[id] = ThreadEntry{handle, t.started++};
  t.io[id] = std::move(io);
  add_thread_state_locked(id, std::move(globals));
  return Mixed(id);
}

Mixed qv_thread_get_args(const Mixed&) {
  if (is_main_thread()) thread_error("not in sub thread to thread_get_args()");
  std::lock_guard<std::mutex> lock(registry_lock());
  auto it = tables().io.find(thread_id_text());
  return it == tables().io.end() ? Mixed() : it->second.input;
}

Mixed qv_thread_return(const Mixed& args) {
  if (is_main_thread()) thread_error("cannot return in main class");
  set_own_output(arg(args, 0));
  throw ThreadReturnException{""};
}

Mixed qv_thread_get_result(const Mixed& args) {
  if (!is_main_thread()) thread_error("not in main class to wait sub threads");
  const std::string id = arg(args, 0).text();
  pthread_t handle;
  bool joinable;
  {
    std::lock_guard<std::mutex> lock(registry_lock());
    auto it = tables().threads.find(id);
    if (it == tables().threads.end())
      throw QuelvarException(
          make_exception(exception_class::kThreadNotFound, "There is no thread with this id: " + id));
    handle = it->second.handle;
    joinable = it->second.joinable;
  }
  // Only the main thread joins or removes entries, so the entry is still
  // there after the wait.
  if (joinable) pthread_join(handle, nullptr);

  std::lock_guard<std::mutex> lock(registry_lock());
  ThreadTables& t = tables();
  auto io = t.io.find(id);
  Mixed result = io == t.io.end() ? Mixed() : std::move(io->second.output);
  if (io != t.io.end()) t.io.erase(io);
  t.threads.erase(id);
  remove_thread_state_locked(id);
  if (t.threads.empty()) clear_thread_states_locked();
  return result;
}

const BuiltinTable& thread_builtins() {
  static const BuiltinTable table = {
      {"thread_start", qv_thread_start},
      {"thread_get_args", qv_thread_get_args},
      {"thread_return", qv_thread_return},
      {"thread_get_result", qv_thread_get_result},
  };
  return table;
}

void join_script_threads() {
  std::vector<std::pair<unsigned long long, pthread_t>> pending;
  {
    std::lock_guard<std::mutex> lock(registry_lock());
    for (auto& [id, entry] : tables().threads) {
      if (!entry.joinable) continue;
      pending.emplace_back(entry.order, entry.handle);
      entry.joinable = false;  // joined below; nobody else joins threads now
    }
  }
  if (pending.empty()) return;
  std::sort(pending.begin(), pending.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  console_write(translate_output("Warning: waiting for ") + std::to_string(pending.size()) +
                translate_output(" unfinished threads."));
  for (const auto& [order, handle] : pending) pthread_join(handle, nullptr);
}

}  // namespace qv
