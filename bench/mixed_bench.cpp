// Value-model micro-benchmarks: copying an array must cost the same whatever
// its size (shared storage), and key lookup must not grow with the size.
#include <benchmark/benchmark.h>

#include <string>

#include "value/mixed.h"

namespace {

qv::Mixed make_array(int n) {
  qv::Mixed m;
  for (int i = 0; i < n; ++i) m.set_keyed("key" + std::to_string(i), qv::Mixed(i));
  return m;
}

void BM_CopyArray(benchmark::State& state) {
  qv::Mixed a = make_array(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    qv::Mixed copy = a;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyArray)->Arg(10)->Arg(100000);

// Copy, then change one element: the first change pays for one level.
void BM_CopyThenWrite(benchmark::State& state) {
  qv::Mixed a = make_array(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    qv::Mixed copy = a;
    copy.set_keyed("key0", qv::Mixed(1));
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyThenWrite)->Arg(10)->Arg(100000);

void BM_LookupKey(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const qv::Mixed a = make_array(n);
  const std::string key = "key" + std::to_string(n - 1);  // the last one
  for (auto _ : state) benchmark::DoNotOptimize(a.find(key));
}
BENCHMARK(BM_LookupKey)->Arg(10)->Arg(1000)->Arg(100000);

void BM_Push(benchmark::State& state) {
  for (auto _ : state) {
    qv::Mixed a;
    for (int i = 0; i < state.range(0); ++i) a.push(qv::Mixed(i));
    benchmark::DoNotOptimize(a);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Push)->Arg(1000)->Arg(10000)->Arg(30000)->Arg(100000);

// Walking a list with its keys: a list stores none, so the walk makes them.
void BM_WalkListKeys(benchmark::State& state) {
  qv::Mixed a;
  for (int i = 0; i < state.range(0); ++i) a.push(qv::Mixed(i));
  for (auto _ : state) {
    size_t bytes = 0;
    for (const qv::Entry& e : a.items()) bytes += e.key.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WalkListKeys)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
