// Runtime states: a script thread finds its own record by its id text, the
// big-stack worker acts as the thread it works for, and exceptions cross back.
#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include "front/tokenizer.h"
#include "interp/classes.h"
#include "interp/compile.h"
#include "interp/interpreter.h"
#include "interp/state.h"
#include "parser/parser.h"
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

// Operators and blocks do not check the stack one by one: code checks it at
// calls and once in every few levels of nesting. With every check finding
// the stack used up, code nested a few levels deep still runs, and code
// nested deeper (an expression, blocks, array literals) raises the script
// exception instead of running on.
TEST(InterpState, NestedCodeChecksTheStackEveryFewLevels) {
  auto nested = [](const std::string& open, const std::string& inner, const std::string& close) {
    std::string out;
    for (int i = 0; i < 40; ++i) out += open;
    out += inner;
    for (int i = 0; i < 40; ++i) out += close;
    return out;
  };
  std::string blocks, tabs;
  for (int i = 0; i < 40; ++i, tabs += '\t') blocks += tabs + "if true\n";
  blocks += tabs + "$x: 1\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"$x: (1 + (2 * 3)) - 4\nif $x\n\t$y: [1, [2]]\n", "ran"},
      {"$x: " + nested("(1 + ", "1", ")") + "\n", "^RuntimeErrorException"},
      {blocks, "^RuntimeErrorException"},
      {"$x: " + nested("[", "1", "]") + "\n", "^RuntimeErrorException"},
  };
  std::vector<std::string> outcomes;
  std::thread t([&] {
    register_exception_classes();
    for (const auto& [source, expected] : cases) {
      StmtPtr code = compile_stmt(parse_script(tokenize(source)));
      t_stack_floor = UINTPTR_MAX;  // the stack counts as used up
      std::string outcome = "ran";
      try {
        code->exec();
      } catch (const QuelvarException& e) {
        outcome = e.object().get("class").text();
      }
      t_stack_floor = 0;
      outcomes.push_back(outcome);
    }
  });
  t.join();
  ASSERT_EQ(outcomes.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(outcomes[i], cases[i].second) << cases[i].first;
}
