// How fast the simulated unit produces traces: it must stay ahead of real time with every channel streaming.
#include <benchmark/benchmark.h>

#include "control_unit.h"

namespace {

void BM_RenderTrace(benchmark::State& state) {
    const cusim::Scene scene = cusim::Scene::Survey();
    const cusim::TraceSetup setup{static_cast<uint32_t>(state.range(0)), 2, 2048, 1e-4, 1, cusim::ModuleKind::Opto};
    std::vector<int16_t> out;
    uint64_t serial = 0;
    for (auto _ : state) {
        cusim::RenderTrace(scene, 1, 0, 0, serial, static_cast<double>(serial) * 0.05, setup, out);
        ++serial;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderTrace)->Arg(512)->Arg(2048);

// Sixteen channels of 2048 samples every 10 ms (100 traces per second each), one simulated second per run.
void BM_StreamSixteenChannels(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        // Building the unit and setting it up by frames is kept out of the timing, so only the
        // Step call below is measured.
        state.PauseTiming();
        cusim::Config cfg;
        cfg.keepTraceLog = false;
        for (auto& s : cfg.slots) s.module = cusim::ModuleKind::Opto;
        cusim::ControlUnit unit(cfg, [&](const uint8_t*, size_t n) { bytes += n; });
        auto send = [&](uint16_t cmd, uint16_t p0, uint32_t p1, uint32_t p2 = 0) {
            uint8_t f[104] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 2, 3, 4, 5, 0x55, 0x55};
            // The command goes big-endian into bytes 16-17 and p0 into 18-19; p1 and p2 go as
            // big-endian 32-bit words into 20-23 and 24-27, so p1 = 2048 becomes 00 00 08 00.
            f[16] = static_cast<uint8_t>(cmd >> 8); f[17] = static_cast<uint8_t>(cmd);
            f[18] = static_cast<uint8_t>(p0 >> 8); f[19] = static_cast<uint8_t>(p0);
            for (int i = 0; i < 4; ++i) {
                f[20 + i] = static_cast<uint8_t>(p1 >> (24 - 8 * i));
                f[24 + i] = static_cast<uint8_t>(p2 >> (24 - 8 * i));
            }
            f[101] = 1;
            f[103] = 1;
            unit.ReceiveFrame(f, sizeof f);
        };
        send(5, 0xFFFF, 84, 0);
        // Every p0 value from 0 to 7 gets the same four commands.
        for (uint16_t s = 0; s < 8; ++s) {
            send(1, s, 2048);
            send(4, s, 2);
            send(6, s, 10);
            send(37, s, 3);
        }
        send(12, 0, 0);
        state.ResumeTiming();
        // The configured unit advances here, with every slot set to the Opto module.
        unit.Step(1000);
    }
    // The output callback adds to bytes by reference across all iterations, so the reported total
    // covers the frames of every run.
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_StreamSixteenChannels)->Unit(benchmark::kMillisecond);

}  // namespace
