// Tokenizer throughput on a large script: a mix of statements, strings,
// comments, indentation and non-ASCII names, repeated to the size asked for.
#include <benchmark/benchmark.h>

#include <string>

#include "front/tokenizer.h"

namespace {

// Appends whole copies of the block until the text reaches the asked size, so it ends on a block
// boundary: for 65536 bytes it holds the fewest whole blocks reaching that size, plus one final
// line end.
std::string make_script(size_t bytes) {
  const std::string block =
      "# counting the words of a text\n"
      "@count_words($text, $sep):\n"
      "    $words: @explode($sep, $text)\n"
      "    $größe: @size_of($words) + 0.5 * 2; $n: 0\n"
      "    foreach $words as $w\n"
      "        if $w != \"\" && $w !== 'stop' // skip empty ones\n"
      "            $n +: 1\n"
      "        /* nothing else */\n"
      "    return $n\n"
      "\n"
      "$total: @count_words(\"a b c \\\"d\\\" e\", \" \")\n"
      "@echo \"total=\", $total, \\n, ^Point::new(1, 2)\n";
  std::string out;
  // Reserving one block beyond the target lets the last append, which may overshoot, fit without a
  // reallocation.
  out.reserve(bytes + block.size());
  while (out.size() < bytes) out += block;
  return out + "\n";
}

void BM_Tokenize(benchmark::State& state) {
  const std::string source = make_script(static_cast<size_t>(state.range(0)));
  // The operator tables are built before the timed loop, so their construction is not counted in
  // the timing.
  qv::build_operator_tables();
  for (auto _ : state) benchmark::DoNotOptimize(qv::tokenize(source));
  // Counting bytes lets the report show throughput, comparable between the 64 KiB and 1 MiB runs.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_Tokenize)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
