// Script threads and the registry lock: once a thread's script runs, its
// variable reads and writes go to its own record without taking the lock, so
// the main script holding the lock does not stall it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "builtins/builtins.h"
#include "interp/interpreter.h"
#include "interp/state.h"
#include "interp/threads.h"

using namespace qv;
namespace fs = std::filesystem;

namespace {
bool wait_for_file(const fs::path& path, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}
}  // namespace

TEST(ThreadState, VariableAccessDoesNotTakeTheRegistryLock) {
  remember_main_thread();
  std::string templ = (fs::temp_directory_path() / "qv_thread_lock_XXXXXX").string();
  ASSERT_NE(::mkdtemp(templ.data()), nullptr);
  const fs::path dir = templ;
  const fs::path script = dir / "reader.qvc";
  {
    std::ofstream out(script);
    out << "$x: 0\n"
        << "@file_write \"" << (dir / "started").string() << "\", \"1\"\n"
        << "for $i: 0, $i < 2000, $i++\n"
        << "    $x: $x + $i\n"
        << "@file_write \"" << (dir / "done").string() << "\", \"1\"\n"
        << "@thread_return $x\n";
  }
  Mixed start_args;
  start_args.push(Mixed(script.string()));
  const std::string id = qv_thread_start(start_args).text();
  ASSERT_TRUE(wait_for_file(dir / "started", std::chrono::seconds(30)));
  {
    // The loop reads and assigns variables 6,000 times; it must finish while
    // the lock is held here (thread_return then waits for it).
    std::lock_guard<std::mutex> lock(registry_lock());
    EXPECT_TRUE(wait_for_file(dir / "done", std::chrono::seconds(30)));
  }
  Mixed result_args;
  result_args.push(Mixed(id));
  EXPECT_EQ(qv_thread_get_result(result_args).number(), 1999000.0);
  fs::remove_all(dir);
}
