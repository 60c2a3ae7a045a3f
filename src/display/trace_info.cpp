/*
 * Computes the trace-information values of one trace between two sample indexes, formats them as
 * the pane's rows, and reads the amplitude field's text. ComputeTraceInfo clamps the indexes and
 * derives the times from the sampling frequency. It then scans the range once for sum, maximum and
 * minimum, and takes the 95% magnitude through Percentile. TraceInfoRows only formats the result.
 */
#include "display/trace_info.h"

#include <algorithm>
#include <cmath>

#include "model/text_helpers.h"
#include "platform/text_file.h"

namespace gpr {

namespace {
// The smallest amplitude a with at least `target` of the |x| at most a.
uint16_t Percentile(const int16_t* x, int s1, int s2, long long target) {
    // An empty range or a target below 1 gives 0. From ComputeTraceInfo the target never exceeds
    // the range size, since floor(0.95 x count + 0.5) is at most count.
    if (s2 < s1 || target < 1) return 0;
    std::vector<int32_t> mags;
    mags.reserve(static_cast<size_t>(s2 - s1 + 1));
    for (int i = s1; i <= s2; ++i) mags.push_back(std::abs(static_cast<int32_t>(x[i])));
    // nth_element puts the target-th smallest magnitude at index target-1: 20 samples give target
    // floor(19.5) = 19, so the 19th smallest |x|.
    const auto nth = mags.begin() + (target - 1);
    std::nth_element(mags.begin(), nth, mags.end());
    return static_cast<uint16_t>(*nth);
}
}  // namespace

TraceInfoValues ComputeTraceInfo(const int16_t* x, int s1, int s2, float f, float velocity, float unitFactor) {
    TraceInfoValues v;
    s1 = std::clamp(s1, 0, kTraceInfoSamples - 1);
    s2 = std::clamp(s2, 0, kTraceInfoSamples - 1);
    v.sample1 = static_cast<int16_t>(s1);
    v.sample2 = static_cast<int16_t>(s2);
    if (std::isfinite(f) && f > 0.0f) {
        // A sample index over the frequency in MHz gives microseconds, and x 1000 gives ns: sample
        // 100 at 500 MHz is 200 ns.
        v.t1 = static_cast<float>(s1) * 1000.0f / f;
        v.t2 = static_cast<float>(s2) * 1000.0f / f;
        v.deltaT = v.t2 - v.t1;
        // A spacing of at most 1e-6 ns, as when s1 equals s2, leaves 0, which the rows show as
        // "NaN". A spacing of 10 ns gives 100 MHz.
        v.invDeltaT = v.deltaT > 1e-6f ? 1000.0f / v.deltaT : 0.0f;
    }
    float sum = 0.0f;
    int32_t maximum = -32768, minimum = 32767;
    for (int i = s1; i <= s2; ++i) {
        sum += static_cast<float>(x[i]);
        maximum = std::max<int32_t>(maximum, x[i]);
        minimum = std::min<int32_t>(minimum, x[i]);
    }
    // Kept in 32 bits because maximum minus minimum can reach 65535.
    v.vppMax = maximum - minimum;
    const int count = s2 - s1 + 1;
    v.dcLevel = count > 0 ? sum / static_cast<float>(count) : 0.0f;
    v.v1 = x[s1];
    v.v2 = x[s2];
    // Rounds 0.95 x count to the nearest whole number: 11 samples give floor(10.95) = 10.
    const auto target = static_cast<long long>(std::floor(0.95 * count + 0.5));
    v.avWc95 = Percentile(x, s1, s2, target);
    // deltaT in ns times velocity in m/us, divided by 2000, halves the two-way time into metres,
    // and the unit factor turns those into display units.
    v.rawDistance = static_cast<double>(v.deltaT) * velocity / 2000.0 / unitFactor;
    return v;
}

std::vector<std::pair<std::string, std::string>> TraceInfoRows(const TraceInfoValues& v) {
    return {
        {"t1", CFormat("%.2f ns", v.t1)},
        {"t2", CFormat("%.2f ns", v.t2)},
        {"delta-t", CFormat("%.2f ns", v.deltaT)},
        {"1/delta-t", v.invDeltaT == 0.0f ? std::string("NaN") : CFormat("%.1f MHz", v.invDeltaT)},
        {"VppMax", CFormat("%d", v.vppMax)},
        {"V1", CFormat("%d", v.v1)},
        {"V2", CFormat("%d", v.v2)},
        {"DC level", CFormat("%.1f", v.dcLevel)},
        {"AvWc 95%", CFormat("%d", v.avWc95)},
        {"Raw distance", CFormat("%.2f", v.rawDistance)},
        {"Sample#1", CFormat("%d", v.sample1)},
        {"Sample#2", CFormat("%d", v.sample2)},
    };
}

uint16_t AmplitudeFromText(const std::string& text) {
    // The magnitude is taken in 64 bits so that even the most negative int fits. Only the low 16
    // bits are kept, so 70000 becomes 4464.
    const long long magnitude = std::llabs(static_cast<long long>(AtoiClamped(text)));
    return static_cast<uint16_t>(magnitude & 0xFFFF);
}

}  // namespace gpr
