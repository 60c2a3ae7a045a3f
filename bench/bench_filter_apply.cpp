// The screen's filter chain: DC removal, background removal, AGC and time gain over a window of 1760 traces
// of 2048 samples (stride 2048, all samples stored), on one thread, once with linear and once with
// exponential time gain. Target: 200 million samples per second or more (about 18 ms per Apply).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "filters/filter_chain.h"

using namespace gpr::filters;

namespace {

void BM_FilterListApply(benchmark::State& st) {
    const int kTraces = 1760, kStride = 2048;
    Chain chain;
    chain.filters = {Filter(Kind::DcRemoval), Filter(Kind::BackgroundRemoval), Filter(Kind::Agc), Filter(Kind::TimeGain)};
    chain.filters[3].values[0] = static_cast<double>(st.range(0));  // 0 linear, 1 exponential
    std::mt19937 rng(3);
    std::vector<int16_t> src(static_cast<size_t>(kTraces) * kStride), dst(src.size());
    for (auto& s : src) s = static_cast<int16_t>(static_cast<int>(rng() % 20001) - 10000 + 1500);
    MeasureInfo info{};
    info.samplesPerTrace = kStride;
    info.traceCount = kTraces;
    info.headerSamples = kStride;
    info.frequencyMHz = 7174.63;
    info.loadedMark = MEASURE_INFO_LOADED;
    for (auto _ : st) {
        if (chain.Apply(src.data(), dst.data(), info) != 1) {
            st.SkipWithError("Apply refused the screen's record");
            break;
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    // A chain that did nothing would leave the traces as they were.
    size_t same = 0;
    for (size_t i = 0; i < src.size(); ++i) same += src[i] == dst[i];
    if (same > src.size() / 10) st.SkipWithError("the chain left the traces as they were");
    st.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(kTraces) * kStride, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FilterListApply)->ArgName("exponential")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
