// Each filter and the whole chain against a plain double-precision reference on random traces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "filters_fixture.h"

namespace gpr {
namespace {

using namespace gpr::test;
using filters::Chain;
using filters::Filter;
using filters::Kind;

using Traces = std::vector<double>;  // n traces of s samples, packed

// Reference DC removal: each trace loses the mean of its own samples.
void RefDc(Traces& x, int n, int s) {
    for (int t = 0; t < n; ++t) {
        double mean = 0;
        for (int j = 0; j < s; ++j) mean += x[t * s + j];
        mean /= s;
        for (int j = 0; j < s; ++j) x[t * s + j] -= mean;
    }
}

// Reference background removal: each sample position loses its mean across all traces.
void RefBackground(Traces& x, int n, int s) {
    for (int j = 0; j < s; ++j) {
        double mean = 0;
        for (int t = 0; t < n; ++t) mean += x[t * s + j];
        mean /= n;
        for (int t = 0; t < n; ++t) x[t * s + j] -= mean;
    }
}

// Reference AGC: each sample is scaled by target over the mean absolute value of a window around
// it in the unfiltered trace, capped at maxGain; a zero mean gives the cap.
void RefAgc(Traces& x, int n, int s, int window, double target, double maxGain) {
    for (int t = 0; t < n; ++t) {
        const Traces in(x.begin() + t * s, x.begin() + (t + 1) * s);
        for (int j = 0; j < s; ++j) {
            // The window starts window/2 samples before the sample and is cut at the trace ends;
            // with window 33 at sample 0 it covers samples 0 to 16.
            const int lo = std::max(0, j - window / 2), hi = std::min(s, j - window / 2 + window);
            double sum = 0;
            for (int k = lo; k < hi; ++k) sum += std::fabs(in[k]);
            const double mean = sum / (hi - lo);
            x[t * s + j] = in[j] * (mean > 0 ? std::min(maxGain, target / mean) : maxGain);
        }
    }
}

// Reference time gain: the gain depends only on the sample index, so it is computed once per index
// and applied to every trace.
void RefTimeGain(Traces& x, int n, int s, bool exponential, double rate, double maxGain, int start, double fMHz) {
    for (int j = 0; j < s; ++j) {
        // Time past the start in nanoseconds, at 1000/fMHz ns per sample; at the start sample and
        // before it the time is zero.
        const double ns = j > start ? (j - start) * 1000.0 / fMHz : 0.0;
        const double g = std::min(maxGain, exponential ? std::exp(rate * ns) : 1 + rate * ns);
        for (int t = 0; t < n; ++t) x[t * s + j] *= g;
    }
}

// Reference values are rounded to nearest and held within the 16-bit range before the comparison.
int16_t Round16(double v) { return static_cast<int16_t>(std::clamp(std::round(v), -32768.0, 32767.0)); }

struct Case {
    const char* name;
    std::vector<Filter> chain;
    std::function<void(Traces&, int, int)> reference;
};

// Starts from the values Filter(k) gives and overwrites the leading ones, by position, with those
// passed in.
Filter Make(Kind k, std::vector<double> values = {}) {
    Filter f(k);
    for (size_t i = 0; i < values.size(); ++i) f.values[i] = values[i];
    return f;
}

TEST(FilterMaths, EachFilterAndTheChainMatchTheReferenceWithinOneStep) {
    // The stride exceeds the sample count, so each trace has 88 samples past the filtered range.
    constexpr int kCount = 40, kStride = 600, kSamples = 512;
    constexpr double kFreq = 2500.0;  // 0.4 ns per sample
    const std::vector<Case> cases = {
        {"dc", {Make(Kind::DcRemoval)}, RefDc},
        {"background", {Make(Kind::BackgroundRemoval)}, RefBackground},
        {"agc", {Make(Kind::Agc, {33, 6000, 40})}, [](Traces& x, int n, int s) { RefAgc(x, n, s, 33, 6000, 40); }},
        {"agc window 1", {Make(Kind::Agc, {1, 20000, 3})}, [](Traces& x, int n, int s) { RefAgc(x, n, s, 1, 20000, 3); }},
        {"linear", {Make(Kind::TimeGain, {0, 0.01, 2.5, 20})},
         [](Traces& x, int n, int s) { RefTimeGain(x, n, s, false, 0.01, 2.5, 20, kFreq); }},
        {"exponential", {Make(Kind::TimeGain, {1, 0.005, 100, 0})},
         [](Traces& x, int n, int s) { RefTimeGain(x, n, s, true, 0.005, 100, 0, kFreq); }},
        {"chain",
         {Make(Kind::DcRemoval), Make(Kind::BackgroundRemoval), Make(Kind::Agc, {64, 3000, 5}),
          Make(Kind::TimeGain, {1, 0.004, 3, 10})},
         [](Traces& x, int n, int s) {
             RefDc(x, n, s);
             RefBackground(x, n, s);
             RefAgc(x, n, s, 64, 3000, 5);
             RefTimeGain(x, n, s, true, 0.004, 3, 10, kFreq);
         }},
    };
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> noise(-9000, 9000), offset(-4000, 4000);
    for (const Case& c : cases) {
        std::vector<int16_t> src(kCount * kStride), dst(src.size());
        Traces ref(kCount * kSamples);
        for (int t = 0; t < kCount; ++t) {
            const int off = offset(rng);
            // Samples 64 to 127, 256 to 319 and 448 to 511 stay within ±30 and carry no offset;
            // the rest carry noise plus an offset for the trace.
            for (int j = 0; j < kStride; ++j) {
                // Quiet stretches test the gains' limits.
                const int v = (j / 64) % 3 == 1 ? noise(rng) / 300 : noise(rng) + off;
                src[t * kStride + j] = static_cast<int16_t>(v);
                // The reference sees only the first kSamples samples of each trace.
                if (j < kSamples) ref[t * kSamples + j] = v;
            }
        }
        Chain chain;
        chain.filters = c.chain;
        // The chain learns the samples per trace from the record: here 512 of the 600-sample
        // stride.
        ASSERT_EQ(chain.Apply(src.data(), dst.data(), LoadedInfo(kStride, kCount, kSamples, kFreq)), 1);
        c.reference(ref, kCount, kSamples);
        for (int t = 0; t < kCount; ++t) {
            // Each output sample may differ from the rounded reference by at most one step.
            for (int j = 0; j < kSamples; ++j)
                ASSERT_LE(std::abs(dst[t * kStride + j] - Round16(ref[t * kSamples + j])), 1)
                    << c.name << " trace " << t << " sample " << j;
            // Samples past the header count must pass through untouched.
            for (int j = kSamples; j < kStride; ++j) ASSERT_EQ(dst[t * kStride + j], src[t * kStride + j]) << c.name;
        }
    }
}

// Inputs that each filter maps to zero: traces that are constant, traces identical to each other,
// and silence under the largest AGC gain.
TEST(FilterMaths, ConstantAndIdenticalAndSilentTracesGiveZeros) {
    constexpr int kCount = 6, kSamples = 256;
    std::vector<int16_t> constant(kCount * kSamples), identical(constant.size()), silent(constant.size(), 0);
    for (int t = 0; t < kCount; ++t)
        for (int j = 0; j < kSamples; ++j) {
            // Each trace holds one constant, from -2500 to 2500 in steps of 1000.
            constant[t * kSamples + j] = static_cast<int16_t>(1000 * t - 2500);
            identical[t * kSamples + j] = static_cast<int16_t>((j * 37) % 2001 - 1000);
        }
    const std::vector<std::pair<Kind, const std::vector<int16_t>*>> cases = {
        {Kind::DcRemoval, &constant}, {Kind::BackgroundRemoval, &identical}, {Kind::Agc, &silent}};
    for (const auto& [kind, input] : cases) {
        Chain chain;
        chain.filters = {Filter(kind)};
        if (kind == Kind::Agc) chain.filters[0].values = {2048, 32767, 1000};  // the largest gain it allows
        // Prefilling with 99 makes a filter that writes nothing fail the check.
        std::vector<int16_t> dst(input->size(), 99);
        ASSERT_EQ(chain.Apply(input->data(), dst.data(), LoadedInfo(kSamples, kCount, kSamples, 1000)), 1);
        for (int16_t v : dst) ASSERT_EQ(v, 0) << static_cast<int>(kind);
    }
}

// Checks linear and exponential time gain at worked samples, then that a frequency that is zero,
// negative, NaN or infinite leaves the traces unchanged.
TEST(FilterMaths, TimeGainHasKnownValuesAndPassesThroughWithoutAFrequency) {
    std::vector<int16_t> src(1001, 1000), dst(src.size());
    Chain chain;
    // 500 MHz: 2 ns per sample. Gains from sample 100 on.
    chain.filters = {Make(Kind::TimeGain, {0, 0.01, 50, 100})};
    ASSERT_EQ(chain.Apply(src.data(), dst.data(), LoadedInfo(1001, 1, 1001, 500)), 1);
    EXPECT_EQ(dst[0], 1000);
    // Sample 100 is the start itself, so its time is zero and its gain is one.
    EXPECT_EQ(dst[100], 1000);
    EXPECT_EQ(dst[150], 2000);   // 100 ns later: 1 + 0.01 x 100
    EXPECT_EQ(dst[600], 11000);  // 1000 ns: 1 + 10
    chain.filters = {Make(Kind::TimeGain, {1, 0.01, 5, 0})};
    // Exponential from sample 0: sample 50 is 100 ns, so e^(0.01 × 100) = e, which gives 2718
    // after rounding.
    ASSERT_EQ(chain.Apply(src.data(), dst.data(), LoadedInfo(1001, 1, 1001, 500)), 1);
    EXPECT_EQ(dst[50], 2718);    // e^1
    EXPECT_EQ(dst[1000], 5000);  // e^20, held at the maximum gain
    for (double f : {0.0, -500.0, std::nan(""), HUGE_VAL}) {
        ASSERT_EQ(chain.Apply(src.data(), dst.data(), LoadedInfo(1001, 1, 1001, f)), 1);
        EXPECT_EQ(dst, src) << f;
    }
}

}  // namespace
}  // namespace gpr
