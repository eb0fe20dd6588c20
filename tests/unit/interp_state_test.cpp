// Runtime states: a script thread finds its own record by its id text, the
// big-stack worker acts as the thread it works for, and exceptions cross back.
#include <gtest/gtest.h>

#include <future>
#include <pthread.h>
#include <thread>

#include "interp/interpreter.h"
#include "interp/state.h"
#include "value/exceptions.h"

using namespace qv;

TEST(InterpState, ScriptThreadUsesItsOwnRecord) {
  remember_main_thread();
  state().global_vars.set("$who", Mixed("main"));

  std::promise<std::string> id_promise;
  std::promise<void> record_ready;
  std::string seen;
  std::thread worker([&] {
    id_promise.set_value(thread_id_text());
    record_ready.get_future().wait();
    EXPECT_FALSE(is_main_thread());
    seen = state().global_vars.get("$who").text();
    state().global_vars.set("$who", Mixed("changed in thread"));
  });
  std::string id = id_promise.get_future().get();
  {
    std::lock_guard<std::mutex> lock(registry_lock());
    Mixed copy = main_state().global_vars;  // the thread starts with a copy
    add_thread_state_locked(id, copy);
  }
  record_ready.set_value();
  worker.join();
  EXPECT_EQ(seen, "main");
  EXPECT_EQ(state().global_vars.get("$who").text(), "main");
  std::lock_guard<std::mutex> lock(registry_lock());
  remove_thread_state_locked(id);
}

TEST(InterpState, WorkerActsAsCallerWithLargeStack) {
  remember_main_thread();
  RuntimeState* caller_state = &state();
  std::string caller_id = thread_id_text();
  size_t stack_size = 0;
  bool main = false;
  RuntimeState* worker_state = nullptr;
  run_on_interpreter_stack([&] {
    main = is_main_thread();
    worker_state = &state();
    EXPECT_EQ(thread_id_text(), caller_id);
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &stack_size);
    pthread_attr_destroy(&attr);
  });
  EXPECT_TRUE(main);
  EXPECT_EQ(worker_state, caller_state);
  EXPECT_GE(stack_size, size_t{256} << 20);

  EXPECT_THROW(run_on_interpreter_stack([] { throw InternalException{"fault"}; }),
               InternalException);
  try {
    run_on_interpreter_stack([] { throw_script_error("MathException", "m"); });
    FAIL();
  } catch (const QuelvarException& e) {
    EXPECT_EQ(e.object().get("class").text(), "^MathException");
  }
}

namespace {
// Recurses, using about 1 KB of stack per level, until the guard stops it
// (the limit only keeps a broken guard from running forever).
int descend(int depth) {
  volatile char pad[1024];
  pad[0] = static_cast<char>(depth);
  check_stack(Mixed());
  if (depth > 1000000) return 0;
  return descend(depth + 1) + pad[0];
}
}  // namespace

TEST(InterpState, StackGuardTurnsExhaustionIntoScriptException) {
  std::string class_name;
  std::thread t([&] {
    mark_stack_floor();
    try {
      descend(0);
    } catch (const QuelvarException& e) {
      class_name = e.object().get("class").text();
    }
  });
  t.join();
  EXPECT_EQ(class_name, "^RuntimeErrorException");
}
