// Parsing and rendering a large table comment, as the resolution step does
// for every earlier table comment.
#include <benchmark/benchmark.h>

#include <string>

#include "notewright/comment_header.h"
#include "notewright/comment_table.h"
#include "notewright/state.h"

namespace {

using nw::notewright::CommentTable;
using nw::notewright::Record;

// Builds the same table for a given row count on every call, so runs stay comparable. Row 7, for
// example, is package-7, 1.7.0, GHSA-100007, high, and is marked resolved because 7 % 7 is 0; rows
// 0, 3 and 6 are low.
CommentTable MakeTable(int rows) {
  CommentTable t;
  t.Description = "Dependencies with known vulnerabilities";
  t.Heads = {"Package", "Version", "Advisory", "Severity"};
  for (int r = 0; r < rows; ++r) {
    t.Records.push_back(Record{{"package-" + std::to_string(r), "1." + std::to_string(r % 50) + ".0",
                                "GHSA-" + std::to_string(100000 + r), r % 3 ? "high" : "low"},
                               r % 7 == 0});
  }
  return t;
}

// Times rendering alone: the table is built once, before the timed loop.
void BM_RenderTable(benchmark::State& state) {
  CommentTable t = MakeTable(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = t.ToMarkdownTable();
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  // Each pass renders the same table, so the size of the last text times the iterations gives the
  // total. The cast keeps the product signed.
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_RenderTable)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ParseTable(benchmark::State& state) {
  // The body is put together outside the loop, with a header ahead of the table as in a posted
  // comment, so the parser has to get past it.
  std::string body =
      nw::notewright::commentHeader("scanner", "uid-1") + MakeTable(static_cast<int>(state.range(0))).ToMarkdownTable();
  for (auto _ : state) {
    auto table = nw::notewright::parseTableFromComment(body);
    benchmark::DoNotOptimize(table);
  }
  state.SetBytesProcessed(static_cast<int64_t>(body.size()) * state.iterations());
}
BENCHMARK(BM_ParseTable)->Arg(10000)->Unit(benchmark::kMillisecond);

// What one earlier table comment costs the resolution step: read the header,
// parse the table, render it again.
void BM_ParseAndRender(benchmark::State& state) {
  std::string body =
      nw::notewright::commentHeader("scanner", "uid-1") + MakeTable(static_cast<int>(state.range(0))).ToMarkdownTable();
  for (auto _ : state) {
    auto ids = nw::notewright::parseUIDAndFrom(body);
    auto table = nw::notewright::parseTableFromComment(body);
    std::string text = nw::notewright::commentHeader(ids.From, ids.UID) + table->ToMarkdownTable();
    benchmark::DoNotOptimize(text);
  }
}
// Uses the same 10000 rows as the two benchmarks above, so its time can be set against theirs.
BENCHMARK(BM_ParseAndRender)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
