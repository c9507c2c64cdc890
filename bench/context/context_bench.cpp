// Decoding the embedded web files: the whole set once, and serving the largest script.
#include <benchmark/benchmark.h>

#include "context/app_context.hpp"
#include "shell/assets.hpp"

namespace {

// The context is built on the first call and shared by the benchmarks after that. Each one calls
// this before its timed loop, so construction is never timed.
const shell::Context& context() {
  static const auto ctx = velto::app_context(velto::embedded_assets());
  return ctx;
}

void BM_DecodeAllFiles(benchmark::State& state) {
  const auto& assets = context().assets;
  size_t decoded = 0, compressed = 0;
  for (auto _ : state) {
    // Resetting on each pass makes the counters describe one pass over the files, however many
    // iterations run.
    decoded = compressed = 0;
    for (const auto& f : assets.files) {
      auto body = assets.get(f.path);
      decoded += body->size();
      compressed += f.brotli.size();
      benchmark::DoNotOptimize(body);
    }
  }
  state.counters["files"] = double(assets.files.size());
  state.counters["decoded_bytes"] = double(decoded);
  state.counters["compressed_bytes"] = double(compressed);
  // Throughput is counted in decoded bytes: 10 iterations of a 2 MB set report 20 MB processed.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(decoded));
}
BENCHMARK(BM_DecodeAllFiles)->Unit(benchmark::kMillisecond);

void BM_ServeLargestScript(benchmark::State& state) {
  const auto& ctx = context();
  std::string_view largest;
  size_t size = 0;
  // Largest means largest compressed size, which need not be the largest once decoded. On a tie
  // the first file stays, and the view points into the shared context, which outlives the loop.
  for (const auto& f : ctx.assets.files)
    if (f.path.ends_with(".js") && f.brotli.size() > size) size = f.brotli.size(), largest = f.path;
  size_t decoded = 0;
  for (auto _ : state) {
    auto r = shell::serve_asset(ctx.assets, ctx.config.csp, largest);
    // Overwritten on each pass, so the counter shows the body size of a single response.
    decoded = r.body.size();
    benchmark::DoNotOptimize(r);
  }
  state.SetLabel(std::string(largest));
  state.counters["decoded_bytes"] = double(decoded);
}
BENCHMARK(BM_ServeLargestScript)->Unit(benchmark::kMillisecond);

void BM_ServeMainPage(benchmark::State& state) {
  const auto& ctx = context();
  for (auto _ : state) benchmark::DoNotOptimize(shell::serve_asset(ctx.assets, ctx.config.csp, "/index.html"));
}
BENCHMARK(BM_ServeMainPage)->Unit(benchmark::kMicrosecond);

}  // namespace
