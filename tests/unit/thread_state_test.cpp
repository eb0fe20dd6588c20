// Script threads seen from inside the process: once a thread's script runs,
// its variable reads and writes go to its own record without taking the
// registry lock; and a thread has a stack for deep recursion, whose end is a
// script exception rather than a crash.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "driver/driver.h"
#include "interp/interpreter.h"
#include "interp/state.h"
#include "interp/threads.h"

using namespace qv;
namespace fs = std::filesystem;

namespace {

class ThreadState : public ::testing::Test {
 protected:
  void SetUp() override {
    remember_main_thread();
    start_up();  // the driver's runner of thread scripts, the builtins
    std::string templ = (fs::temp_directory_path() / "qv_thread_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the script and starts it as a script thread; returns its id.
  std::string start(const std::string& source) {
    const fs::path script = dir_ / "thread.qvc";
    std::ofstream(script) << source;
    Mixed args;
    args.push(Mixed(script.string()));
    return qv_thread_start(args).text();
  }
  static Mixed result(const std::string& id) {
    Mixed args;
    args.push(Mixed(id));
    return qv_thread_get_result(args);
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

bool wait_for_file(const std::string& path, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

TEST_F(ThreadState, VariableAccessDoesNotTakeTheRegistryLock) {
  const std::string id = start(
      "$x: 0\n"
      "@file_write \"" + path("started") + "\", \"1\"\n"
      "for $i: 0, $i < 2000, $i++\n"
      "    $x: $x + $i\n"
      "@file_write \"" + path("done") + "\", \"1\"\n"
      "@thread_return $x\n");
  ASSERT_TRUE(wait_for_file(path("started"), std::chrono::seconds(30)));
  {
    // The loop reads and assigns variables 6,000 times; it must finish while
    // the lock is held here (thread_return then waits for it).
    std::lock_guard<std::mutex> lock(registry_lock());
    EXPECT_TRUE(wait_for_file(path("done"), std::chrono::seconds(30)));
  }
  EXPECT_EQ(result(id).number(), 1999000.0);
}

#if defined(__SANITIZE_THREAD__)
#define QV_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_UNDER_TSAN 1
#endif
#endif

TEST_F(ThreadState, DeepRecursionOnAScriptThread) {
#ifdef QV_UNDER_TSAN
  // The race detector records whole call stacks and cannot hold ones this deep.
  GTEST_SKIP() << "call stacks too deep for ThreadSanitizer";
#endif
  const std::string id = start(
      "@depth $n:\n"
      "    if $n = 0\n"
      "        return 0\n"
      "    return (@depth $n - 1) + 1\n"
      "$d: @depth 20000\n"
      "@forever $n:\n"
      "    return (@forever $n + 1)\n"
      "try\n"
      "    @forever 0\n"
      "catch ^RuntimeErrorException $e\n"
      "    @thread_return $d . \", then \" . ($e >> $msg)\n");
  EXPECT_EQ(result(id).text(), "20000, then Call depth limit reached: too many nested calls");
}
