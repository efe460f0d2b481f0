// Costs of the platform helpers that every data file goes through.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/Cp1251.h"
#include "platform/RecordFile.h"
#include "platform/TextFormat.h"

namespace {

void BM_FormatRecordLine(benchmark::State& state) {
  for (auto _ : state) {
    // The argument types have to match the format: %llu takes the 64-bit time, %u the unsigned
    // values. The text comes out as HIT:1,1700000000123,4660,0,0,4096,0,3, the same line
    // BM_ReadLines reads.
    std::string line = platform::formatText("HIT:%d,%llu,%d,%d,%d,%u,%u,%d\r\n", 1, 1700000000123ULL, 4660, 0, 0,
                                            0x1000u, 0u, 3);
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_FormatRecordLine);

void BM_ReadLines(benchmark::State& state) {
  std::string bytes;
  for (int i = 0; i < state.range(0); ++i) bytes += "HIT:1,1700000000123,4660,0,0,4096,0,3\r\n";
  for (auto _ : state) {
    // next() uses the reader up, so each pass needs a new one to start again at the first line.
    platform::TRecordReader reader(bytes);
    std::string_view line;
    std::size_t n = 0;
    while (reader.next(line)) n += line.size();
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadLines)->Arg(1000)->Arg(100000);

void BM_Cp1251ToUtf16(benchmark::State& state) {
  // Converted once ahead of the loop, so that only the way back to UTF-16 is timed.
  const std::string name = platform::ansi("Иванов Иван Иванович");
  for (auto _ : state) benchmark::DoNotOptimize(platform::cp1251ToUtf16(name));
}
BENCHMARK(BM_Cp1251ToUtf16);

}  // namespace
