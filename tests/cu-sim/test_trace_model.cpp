// Trace content: sample values against the ground model, hyperbolas under the moving wheel, and seeded noise.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "unit_bench.h"

using namespace cusimtest;
using cusim::Scene;
using cusim::TraceSetup;

namespace {

Scene Quiet() {
    Scene s;
    s.noiseAmplitude = 0;
    return s;  // no layers, no points: the direct wave alone
}

// 400 samples of 0.2 ns; the direct wave of channel 0 falls on sample 30.
const TraceSetup kSetup{400, 2, 2048, 1e-4, 1, cusim::ModuleKind::Opto};

}  // namespace

TEST(CuSimTraceModel, DirectWaveAndLayerSampleValues) {
    Scene s = Quiet();
    s.layers = {{1.0, 0.5, 0.0, 10.0}};  // flat, 20 ns two-way at 0.1 m/ns
    std::vector<int16_t> t;
    cusim::RenderTrace(s, 1, 0, 0, 0, 0.0, kSetup, t);
    ASSERT_EQ(t.size(), 400u);
    EXPECT_EQ(t[30], 20000 + 120);
    EXPECT_EQ(t[130], static_cast<int16_t>(std::lround(16000 * 0.5 * std::exp(-0.015 * 20) + 120)));
    EXPECT_EQ(t[80], 120);   // between the two arrivals: nothing but the offset
    EXPECT_LT(t[33], 120);   // the wavelet's side lobe
    // Channel 1: 1 ns later (5 samples) and weaker.
    cusim::RenderTrace(s, 1, 0, 1, 0, 0.0, kSetup, t);
    EXPECT_EQ(t[35], static_cast<int16_t>(0.6 * 20000 + 120));
    // The signal position moves the window: 10 positions less put the wave 5 samples earlier.
    TraceSetup moved = kSetup;
    moved.signalPosition = 2048 - 10;
    cusim::RenderTrace(s, 1, 0, 0, 0, 0.0, moved, t);
    EXPECT_EQ(t[25], 20000 + 120);
}

TEST(CuSimTraceModel, NoiseIsSeededAndFallsWithStacks) {
    Scene s = Quiet();
    s.directAmplitude = 0;
    s.noiseAmplitude = 400;
    std::vector<int16_t> a, b, c, d;
    cusim::RenderTrace(s, 7, 1, 0, 5, 1.0, kSetup, a);
    cusim::RenderTrace(s, 7, 1, 0, 5, 1.0, kSetup, b);
    cusim::RenderTrace(s, 8, 1, 0, 5, 1.0, kSetup, c);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    TraceSetup stacked = kSetup;
    stacked.stacksExponent = 7;  // 128 stacks
    cusim::RenderTrace(s, 7, 1, 0, 5, 1.0, stacked, d);
    auto rms = [](const std::vector<int16_t>& v) {
        double sum = 0;
        for (int16_t x : v) sum += (x - 120.0) * (x - 120.0);
        return std::sqrt(sum / static_cast<double>(v.size()));
    };
    EXPECT_GT(rms(a), 100.0);
    EXPECT_LT(rms(d), rms(a) / 5.0);
}

TEST(CuSimTraceModel, PointReflectorDrawsAHyperbolaAsTheWheelMoves) {
    cusim::Config cfg;
    cfg.scene = Quiet();
    cfg.scene.points = {{3.0, 1.0, 0.8}};
    UnitBench b(cfg);
    b.ProgramSlot(1, 400, 100, 1);  // opto module, a trace every 0.1 m
    b.WheelTrigger(16);
    b.Send(12, 1);
    b.unit->Step(5000);
    std::vector<cusim::SentTrace> sent = b.unit->SentTraces();
    ASSERT_EQ(sent.size(), 51u);
    int checked = 0;
    for (const cusim::SentTrace& s : sent) {
        if (s.x < 1.0 || s.x > 5.0) continue;
        const double dx = s.x - 3.0;
        const double expected = 30 + (2.0 * std::sqrt(dx * dx + 1.0) / 0.1) / 0.2;
        const auto peak = std::max_element(s.samples.begin() + 70, s.samples.end());
        EXPECT_NEAR(static_cast<double>(peak - s.samples.begin()), expected, 1.0) << "x " << s.x;
        ++checked;
    }
    EXPECT_EQ(checked, 41);
    // Above the object the echo is strongest: 20 ns two-way.
    const cusim::SentTrace& apex = sent[30];
    ASSERT_DOUBLE_EQ(apex.x, 3.0);
    EXPECT_EQ(apex.samples[130], static_cast<int16_t>(std::lround(16000 * 0.8 * std::exp(-0.015 * 20) + 120)));
    EXPECT_GT(apex.samples[130], sent[10].samples[254]);
}

TEST(CuSimTraceModel, SeededRunsRepeatExactly) {
    auto run = [](uint32_t seed) {
        cusim::Config cfg;
        cfg.seed = seed;
        UnitBench b(cfg);
        b.TimeTrigger();
        b.ProgramSlot(0, 256, 51, 3);
        b.ProgramSlot(2, 512, 102, 1);
        b.Send(12, 0);
        b.unit->Step(1500);
        b.Send(14, 0, 2);
        return b.unit->SentTraces();
    };
    const auto a = run(7), again = run(7), other = run(8);
    ASSERT_GT(a.size(), 50u);
    ASSERT_EQ(a.size(), again.size());
    ASSERT_EQ(a.size(), other.size());
    size_t differ = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].samples, again[i].samples) << i;
        EXPECT_EQ(a[i].traceNumber, again[i].traceNumber);
        if (a[i].samples != other[i].samples) ++differ;
    }
    EXPECT_EQ(differ, a.size());
}
