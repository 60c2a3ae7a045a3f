// Filling the radargram of a 1760 x 980 view from a full display store: the copy of the visible traces
// under the trace-data lock plus the colour pass. Target: 300 million pixels per second or more.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "display/color_table.h"
#include "display/radargram_fill.h"
#include "model/trace_ring.h"
#include "platform/critical_section.h"

using namespace gpr;

namespace {

void BM_RadargramFill(benchmark::State& st) {
    const int W = 1760, H = 980, N = 5000, samples = 1024;
    CTraceRing store;  // full: it holds the newest 2000 traces, all visible ones among them
    std::mt19937 rng(7);
    std::vector<int16_t> trace(kMaxTraceSamples);
    for (int t = 0; t < N; ++t) {
        for (auto& s : trace) s = static_cast<int16_t>(rng());
        store.Push(t, trace.data(), kMaxTraceSamples);
    }
    CDisplaySettings display;
    display.m_nGain = 11;
    CColorTable table;
    table.Update(display);
    CCriticalSection lock;
    std::vector<int16_t> shown(static_cast<size_t>(W) * kMaxTraceSamples);
    std::vector<uint32_t> pixels(static_cast<size_t>(W) * H);
    for (auto _ : st) {
        {
            ScopedLock hold(lock);
            CopyVisibleTraces(shown.data(), W, samples, N - W - 1, N, [&](int n) { return store.GetTrace(n); });
        }
        ColourPass(shown.data(), W, H, 0, samples, table.Data(), pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    st.counters["pixels/s"] = benchmark::Counter(static_cast<double>(W) * H, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RadargramFill)->Unit(benchmark::kMillisecond);

}  // namespace
