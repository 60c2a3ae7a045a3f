// Hot paths of the radar data store: appending traces as the acquisition does (the data-file lock
// included) and reloading a full display window from a ".rd3" file in the page cache.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "model/radar_channel_file.h"
#include "model/radar_data_context.h"

namespace {

using namespace gpr;

std::string TempFolder() {
    // tmpfs when the machine has it, as the target figure is for a memory-backed folder.
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = base + "/gprbench-XXXXXX";
    return ::mkdtemp(tmpl.data()) ? tmpl : base;
}

void BM_AppendTrace(benchmark::State& state) {
    const int samples = static_cast<int>(state.range(0));
    const std::string folder = TempFolder();
    CCriticalSection lockDataFile;
    RadarDataContext ctx;
    ctx.lockDataFile = &lockDataFile;
    CRadarChannelFile ch(16);
    ch.Attach(0, 0, &ctx);
    ch.m_strRd3Path = folder + "/append.rd3";
    if (ch.Create() != 0) {
        state.SkipWithError("cannot create the file");
        return;
    }
    ch.m_nSamples = samples;
    std::vector<int16_t> trace(samples);
    for (int i = 0; i < samples; ++i) trace[i] = static_cast<int16_t>(i * 3);
    int64_t n = 0;
    for (auto _ : state) {
        if (ch.AppendTrace(trace.data(), samples) < 0) {
            state.SkipWithError("append failed");
            break;
        }
        // The consumer drains the write ring now and then, as the processing of new traces does.
        if (++n % 64 == 0) ch.m_meaBuf.Reset();
        // Keep the file bounded: start over every 256 MB.
        if (ch.NextOffset() > (int64_t{256} << 20)) {
            state.PauseTiming();
            ch.Create();
            ch.m_nSamples = samples;
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(n * samples * 2);
    ch.Close();
    std::remove(ch.m_strRd3Path.c_str());
    ::rmdir(folder.c_str());
}
BENCHMARK(BM_AppendTrace)->Arg(512)->Arg(2048);

void BM_ReloadWindow(benchmark::State& state) {
    const int samples = 2048, traces = 6000;
    const std::string folder = TempFolder();
    RadarDataContext ctx;
    CRadarChannelFile ch(CTraceRing::kDefaultCapacity);
    ch.Attach(0, 0, &ctx);
    ch.m_strRd3Path = folder + "/reload.rd3";
    ch.Create();
    ch.m_nSamples = samples;
    std::vector<int16_t> trace(samples, 5);
    for (int i = 0; i < traces; ++i) ch.AppendTrace(trace.data(), samples);
    ch.m_nLastTrace = traces;
    int32_t at = 1000;
    for (auto _ : state) {
        ch.m_pRing->Reload(at);
        benchmark::DoNotOptimize(ch.m_pRing->GetTrace(at));
        at = at == 1000 ? 4000 : 1000;  // a full window each time
    }
    state.SetItemsProcessed(state.iterations() * CTraceRing::kDefaultCapacity);
    ch.Close();
    std::remove(ch.m_strRd3Path.c_str());
    ::rmdir(folder.c_str());
}
BENCHMARK(BM_ReloadWindow)->Unit(benchmark::kMillisecond);

}  // namespace
