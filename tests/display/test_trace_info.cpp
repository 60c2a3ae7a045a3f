// The trace-information pane: its twelve values against a naive reference, their texts, the amplitude
// field and the dock.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTableWidget>

#include <climits>
#include <cmath>
#include <random>

#include "display/trace_info.h"
#include "display/trace_info_bar.h"

using namespace gpr;

namespace {
// Builds a trace of kTraceInfoSamples zeros with the listed samples set. Each index must lie in
// 0..kTraceInfoSamples-1.
std::vector<int16_t> Trace(std::initializer_list<std::pair<int, int16_t>> samples) {
    std::vector<int16_t> t(kTraceInfoSamples, 0);
    for (auto [i, v] : samples) t[static_cast<size_t>(i)] = v;
    return t;
}

// Keys the pane's rows by name, so the tests look up "t1" or "VppMax" without relying on row
// order. If a name repeated, the later value would win.
std::map<std::string, std::string> Rows(const TraceInfoValues& v) {
    std::map<std::string, std::string> m;
    for (auto& [name, value] : TraceInfoRows(v)) m[name] = value;
    return m;
}

// The walk of the description: 32769 counters, sums in index order, on indexes already in the trace.
TraceInfoValues Reference(const int16_t* x, int s1, int s2, float f) {
    TraceInfoValues v;
    // Times are the index times 1000 / f. For example, s1 = 30 at f = 1000 gives 30, shown as
    // "30.00 ns".
    v.t1 = static_cast<float>(s1) * 1000.0f / f;
    v.t2 = static_cast<float>(s2) * 1000.0f / f;
    v.deltaT = v.t2 - v.t1;
    // A delta-t of 20 gives 1000 / 20 = 50, shown as "50.0 MHz". A delta-t at or below 1e-6 gives
    // 0 rather than a division by zero.
    v.invDeltaT = v.deltaT > 1e-6f ? 1000.0f / v.deltaT : 0.0f;
    float sum = 0.0f;
    int maximum = -32768, minimum = 32767;
    // The counters are indexed by magnitude 0..32768. The cast to int before std::abs keeps
    // |-32768| = 32768, which needs the 32769th counter.
    std::vector<int> counts(32769, 0);
    for (int i = s1; i <= s2; ++i) {
        sum += static_cast<float>(x[i]);
        maximum = std::max<int>(maximum, x[i]);
        minimum = std::min<int>(minimum, x[i]);
        ++counts[static_cast<size_t>(std::abs(static_cast<int>(x[i])))];
    }
    v.vppMax = maximum - minimum;
    // With crossed indexes (s2 < s1) the loop runs zero times, so the mean would divide by a
    // non-positive count; 0 is used instead.
    v.dcLevel = s2 >= s1 ? sum / static_cast<float>(s2 - s1 + 1) : 0.0f;
    v.v1 = x[s1];
    v.v2 = x[s2];
    // The target is 95 % of the sample count, rounded half up. 21 samples give floor(19.95 + 0.5)
    // = 20, and 20 samples give 19.
    const long long target = static_cast<long long>(std::floor(0.95 * (s2 - s1 + 1) + 0.5));
    long long acc = 0;
    // Takes the smallest magnitude whose cumulative count reaches the target. With crossed indexes
    // the target is zero or less, so magnitude 0 is taken at once.
    for (int a = 0; a <= 32768; ++a) {
        acc += counts[static_cast<size_t>(a)];
        if (acc >= target) {
            v.avWc95 = static_cast<uint16_t>(a);
            break;
        }
    }
    return v;
}
}  // namespace

TEST(TraceInfo, ValuesOfTheDescribedCases) {
    auto t = Trace({});
    // An all-zero trace at f = 1000 between samples 30 and 50: times 30 and 50, delta-t 20,
    // 1/delta-t 50.
    TraceInfoValues v = ComputeTraceInfo(t.data(), 30, 50, 1000.0f, 100.0f, 1.0f);
    auto r = Rows(v);
    EXPECT_EQ(r["t1"], "30.00 ns");
    EXPECT_EQ(r["t2"], "50.00 ns");
    EXPECT_EQ(r["delta-t"], "20.00 ns");
    EXPECT_EQ(r["1/delta-t"], "50.0 MHz");
    EXPECT_EQ(r["Raw distance"], "1.00");
    EXPECT_EQ(r["Sample#1"], "30");
    EXPECT_EQ(r["Sample#2"], "50");
    EXPECT_EQ(TraceInfoRows(v).size(), 12u);

    // Equal indexes: delta-t 0 and "NaN"; one sample.
    t[40] = -9;
    // A single sample of -9: the target is round(0.95) = 1, so the percentile is its magnitude 9,
    // and the DC level is -9.0.
    v = ComputeTraceInfo(t.data(), 40, 40, 1000.0f, 100.0f, 1.0f);
    r = Rows(v);
    EXPECT_EQ(r["delta-t"], "0.00 ns");
    EXPECT_EQ(r["1/delta-t"], "NaN");
    EXPECT_EQ(r["VppMax"], "0");
    EXPECT_EQ(r["DC level"], "-9.0");
    EXPECT_EQ(r["AvWc 95%"], "9");

    // 21 samples of 7: VppMax 0, DC 7.0, AvWc 7 (target 20).
    std::vector<int16_t> sevens(kTraceInfoSamples, 0);
    for (int i = 100; i <= 120; ++i) sevens[static_cast<size_t>(i)] = 7;
    r = Rows(ComputeTraceInfo(sevens.data(), 100, 120, 500.0f, 100.0f, 1.0f));
    EXPECT_EQ(r["VppMax"], "0");
    EXPECT_EQ(r["DC level"], "7.0");
    EXPECT_EQ(r["AvWc 95%"], "7");
    EXPECT_EQ(r["V1"], "7");
    EXPECT_EQ(r["V2"], "7");
}

TEST(TraceInfo, AmplitudePercentile) {
    // |x| = 0..19 (signs mixed): target 19 gives 18.
    std::vector<int16_t> t(kTraceInfoSamples, 0);
    for (int i = 0; i < 20; ++i) t[static_cast<size_t>(i)] = static_cast<int16_t>(i % 2 ? -i : i);
    // Magnitudes 0..19 occur once each. The cumulative count first reaches 19 at magnitude 18.
    EXPECT_EQ(ComputeTraceInfo(t.data(), 0, 19, 1000.0f, 100.0f, 1.0f).avWc95, 18);
    // Only -32768: its magnitude does not fit 16 signed bits.
    std::vector<int16_t> low(kTraceInfoSamples, INT16_MIN);
    // Five equal samples of -32768: VppMax is 0, and the magnitude 32768 still fits the unsigned
    // field.
    const TraceInfoValues v = ComputeTraceInfo(low.data(), 10, 14, 1000.0f, 100.0f, 1.0f);
    EXPECT_EQ(v.avWc95, 32768);
    EXPECT_EQ(Rows(v)["AvWc 95%"], "32768");
    EXPECT_EQ(v.vppMax, 0);
}

TEST(TraceInfo, IndexesAndFrequencyOutsideTheirRanges) {
    std::vector<int16_t> t(kTraceInfoSamples);
    // Each sample equals its index, so v1 and v2 reveal which index was actually read after
    // clamping.
    for (int i = 0; i < kTraceInfoSamples; ++i) t[static_cast<size_t>(i)] = static_cast<int16_t>(i);
    struct Case {
        int s1, s2;
        float f;
        int used1, used2;
        bool times;
    } cases[] = {
        {2000, 2048, 1000.0f, 2000, 2047, true},  // Sample#2 one past the trace
        {-5, 3, 1000.0f, 0, 3, true},
        {32767, -32768, 1000.0f, 2047, 0, true},  // crossed
        {10, 20, 0.0f, 10, 20, false},
        {10, 20, -5.0f, 10, 20, false},
        {10, 20, NAN, 10, 20, false},
        {10, 20, INFINITY, 10, 20, false},
    };
    // Indexes are clamped each on its own and never swapped. For example, 32767 and -32768 become
    // 2047 and 0. Any f that is not a positive finite number zeroes the times, and 1/delta-t shows
    // "NaN".
    for (const Case& c : cases) {
        const TraceInfoValues v = ComputeTraceInfo(t.data(), c.s1, c.s2, c.f, 100.0f, 1.0f);
        EXPECT_EQ(v.sample1, c.used1);
        EXPECT_EQ(v.sample2, c.used2);
        EXPECT_EQ(v.v1, c.used1);
        EXPECT_EQ(v.v2, c.used2);
        for (float x : {v.t1, v.t2, v.deltaT, v.invDeltaT, v.dcLevel}) EXPECT_TRUE(std::isfinite(x)) << c.s1;
        EXPECT_TRUE(std::isfinite(v.rawDistance));
        if (!c.times) {
            EXPECT_EQ(v.t1, 0.0f);
            EXPECT_EQ(v.t2, 0.0f);
            EXPECT_EQ(v.deltaT, 0.0f);
            EXPECT_EQ(Rows(v)["1/delta-t"], "NaN");
        }
    }
    // Crossed indexes: no samples, DC level 0.
    EXPECT_EQ(ComputeTraceInfo(t.data(), 50, 40, 1000.0f, 100.0f, 1.0f).dcLevel, 0.0f);
}

TEST(TraceInfo, RandomTracesMatchTheReference) {
    std::mt19937 rng(4242);
    std::vector<int16_t> t(kTraceInfoSamples);
    for (int round = 0; round < 3000; ++round) {
        // The spread is a power of two from 1 to 32768, and the samples are drawn from
        // -spread..spread. An occasional -32768 exercises the top counter.
        const int spread = 1 << (rng() % 16);
        for (auto& x : t) x = static_cast<int16_t>(static_cast<int>(rng() % (2 * spread + 1)) - spread);
        if (rng() % 8 == 0) t[rng() % t.size()] = INT16_MIN;
        // The indexes run from -60 to 2139, outside the trace on both sides. The reference gets
        // the clamped indexes, so the float sums run in the same order and exact equality holds.
        const int s1 = static_cast<int>(rng() % 2200) - 60, s2 = static_cast<int>(rng() % 2200) - 60;
        const float f = static_cast<float>(rng() % 3000 + 1) / 3.0f;
        const TraceInfoValues v = ComputeTraceInfo(t.data(), s1, s2, f, 100.0f, 1.0f);
        const TraceInfoValues ref = Reference(t.data(), v.sample1, v.sample2, f);
        ASSERT_EQ(v.sample1, std::clamp(s1, 0, 2047));
        ASSERT_EQ(v.sample2, std::clamp(s2, 0, 2047));
        ASSERT_EQ(v.t1, ref.t1);
        ASSERT_EQ(v.deltaT, ref.deltaT);
        ASSERT_EQ(v.invDeltaT, ref.invDeltaT);
        ASSERT_EQ(v.vppMax, ref.vppMax);
        ASSERT_EQ(v.v1, ref.v1);
        ASSERT_EQ(v.v2, ref.v2);
        ASSERT_EQ(v.dcLevel, ref.dcLevel);
        ASSERT_EQ(v.avWc95, ref.avWc95) << round;
    }
}

TEST(TraceInfo, AmplitudeFieldTexts) {
    struct Case {
        const char* text;
        uint16_t expect;
    } cases[] = {{"-1200", 1200}, {"abc", 0},     {"70000", 4464},        {"99999999999", 65535}, {"", 0},
                 {"  +12x", 12},  {"-2147483648", 0}, {"-99999999999", 0}, {"\xC3\xA9" "5", 0}, {"32000", 32000}};
    // Leading blanks and a sign are accepted, and the sign is dropped. Trailing junk ends the
    // number. Values above 65535 but within 32 bits wrap: 70000 - 65536 = 4464. Larger ones
    // saturate at 65535. Text that does not start as a number, including a non-ASCII letter, gives
    // 0.
    for (const Case& c : cases) EXPECT_EQ(AmplitudeFromText(c.text), c.expect) << c.text;
}

TEST(TraceInfoBar, FieldSendsAmplitudeAndNullTraceKeepsThePrevious) {
    CTraceInfoBar bar;
    EXPECT_EQ(bar.windowTitle(), "Trace info");
    EXPECT_EQ(bar.AmplitudeField()->text(), "32000");
    EXPECT_FALSE(bar.features() & QDockWidget::DockWidgetClosable);
    std::vector<uint16_t> sent;
    // No sendAmplitude is set at this point, so the edit is not recorded.
    bar.AmplitudeField()->setText("-1200");  // no receiver yet: dropped
    bar.sendAmplitude = [&](uint16_t a) { sent.push_back(a); };
    bar.AmplitudeField()->setText("70000");
    EXPECT_EQ(sent, std::vector<uint16_t>{4464});

    // The three values fill ComputeTraceInfo's frequency and the two arguments that follow it.
    bar.scale = [] { return TraceInfoScale{1000.0f, 100.0f, 1.0f}; };
    bar.show();
    std::vector<int16_t> trace(kTraceInfoSamples, 5);
    const int16_t samples[2] = {30, 2048};
    // Sample#2 = 2048 is clamped to 2047. Row 11 holds Sample#2, and row 0 holds t1.
    bar.OnShowTraceInfo(trace.data(), trace.size(), samples);
    EXPECT_EQ(bar.Values().v2, 5);
    EXPECT_EQ(bar.Values().sample2, 2047);
    EXPECT_EQ(bar.List()->rowCount(), 12);
    EXPECT_EQ(bar.List()->item(11, 1)->text(), "2047");
    EXPECT_EQ(bar.List()->item(0, 1)->text(), "30.00 ns");
    const int16_t others[2] = {1, 2};
    // A null trace reuses the bar's copy of the last trace given; only the indexes change. Row 10
    // holds Sample#1.
    bar.OnShowTraceInfo(nullptr, 0, others);
    EXPECT_EQ(bar.Values().v1, 5);  // the copy of the last trace
    EXPECT_EQ(bar.List()->item(10, 1)->text(), "1");

    // Hidden: computed, not redrawn until shown again.
    bar.hide();
    const int16_t hidden[2] = {7, 9};
    // While the bar is hidden, the values are computed but the table keeps its old texts until
    // show().
    bar.OnShowTraceInfo(nullptr, 0, hidden);
    EXPECT_EQ(bar.Values().sample1, 7);
    EXPECT_EQ(bar.List()->item(10, 1)->text(), "1");
    bar.show();
    EXPECT_EQ(bar.List()->item(10, 1)->text(), "7");
    // Its close does nothing.
    EXPECT_FALSE(bar.close());
    EXPECT_TRUE(bar.isVisible());
}
