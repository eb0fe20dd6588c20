// The cost of a call must not depend on the size of the caller's locals:
// 100,000 calls of a small function from a caller with no other locals and
// from one holding a 10,000-element local array. Saving and restoring the
// caller's local table on each call shares storage (a reference count), so
// the two times stay close; a deep copy would make the second one hundreds
// of times slower.
#include <benchmark/benchmark.h>

#include <string>

#include "driver/builtin_set.h"
#include "front/tokenizer.h"
#include "interp/classes.h"
#include "interp/interpreter.h"
#include "parser/parser.h"

namespace {

qv::Mixed parse(const std::string& text) { return qv::parse_script(qv::tokenize(text + "\n")); }

void set_up() {
  static bool done = false;
  if (done) return;
  done = true;
  qv::remember_main_thread();
  qv::register_builtins();
  qv::build_operator_tables();
  qv::register_exception_classes();
  qv::run_structure(parse(
      "@f $x:\n"
      "    return $x + 1\n"
      "@calls:\n"
      "    $i: 0\n"
      "    while $i < 100000\n"
      "        $i: @f $i\n"
      "@empty_caller:\n"
      "    @calls\n"
      "@big_caller:\n"
      "    $big: []\n"
      "    for 10000 $j\n"
      "        $big[]: $j\n"
      "    @calls\n"));
}

// The script runs on the interpreter's own thread, so the times to read are
// wall-clock times. The big caller's own work outside the calls (building its
// array) is timed separately so that it can be told apart from the calls.
void run(benchmark::State& state, const char* call) {
  set_up();
  qv::Mixed root = parse(call);
  for (auto _ : state) qv::run_structure(root);
}

void BM_CallsFromEmptyCaller(benchmark::State& state) { run(state, "@empty_caller"); }
void BM_CallsFromCallerWith10000Locals(benchmark::State& state) { run(state, "@big_caller"); }
void BM_Build10000ElementArrayOnly(benchmark::State& state) {
  set_up();
  qv::run_structure(parse("@build:\n    $big: []\n    for 10000 $j\n        $big[]: $j\n"));
  run(state, "@build");
}

BENCHMARK(BM_CallsFromEmptyCaller)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CallsFromCallerWith10000Locals)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Build10000ElementArrayOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
