#include "acquisition/measure_math.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace gpr {

int TraceIntervalTicks(double value) {
    if (std::isnan(value) || value < 1.0) return 1;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(value);
}

namespace {
// Half the last printed decimal of a kept interval ("%9.6f", "%f").
constexpr double kKeptHalfDigit = 0.5e-6;
}  // namespace

int IntervalTicks(double value, double ticksPerUnit, double allowance) {
    // The kept text is at most half a digit from what was stored: that far, in ticks, plus the rounding
    // of the product itself.
    const double kept = kKeptHalfDigit * std::fabs(ticksPerUnit) * (1.0 + 1e-9) + 1e-9;
    return TraceIntervalTicks(value * ticksPerUnit + std::max(allowance, kept));
}

int TimeIntervalTicks(double seconds) { return IntervalTicks(seconds, kTimeTicksPerSecond, 0.0); }

int DistanceIntervalTicks(double metres, double ticksPerMetre) {
    return IntervalTicks(metres, ticksPerMetre, 0.0001);
}

double TimeIntervalAsProgrammed(double seconds) { return TimeIntervalTicks(seconds) / kTimeTicksPerSecond; }

double DistanceIntervalAsProgrammed(double metres, double ticksPerMetre) {
    return DistanceIntervalTicks(metres, ticksPerMetre) / ticksPerMetre;
}

int ClampedProduct(int64_t a, int64_t b, int64_t c) {
    // Intervals and counts are ints, so |a x b| < 2^62; the third factor is a sign.
    __int128 p = static_cast<__int128>(a) * b * c;
    if (p > INT_MAX) return INT_MAX;
    if (p < INT_MIN) return INT_MIN;
    return static_cast<int>(p);
}

int MeasurementStacks(bool autostack, int stacks) {
    if (autostack) return 4;
    return (stacks >= 1 && stacks <= 256) ? stacks : 16;
}

int DcOffset(const int16_t* src, int n, bool on) {
    n = static_cast<int16_t>(n);  // the header's count as 16-bit
    const int from = n / 2, to = n - 5;
    if (!on || from >= to) return 0;
    // The offset is the single-precision sum in index order. While no partial sum can pass 2^24 (the
    // magnitudes add up to no more) that sum is exact and equals the integer sum, which vectorises; the
    // late samples of a trace are small, so the ordered float sum is the rare case.
    int64_t whole = 0, magnitude = 0;
    for (int i = from; i < to; ++i) {
        whole += src[i];
        magnitude += src[i] < 0 ? -src[i] : src[i];
    }
    float sum = static_cast<float>(whole);
    if (magnitude > (int64_t{1} << 24)) {
        sum = 0.0f;
        for (int i = from; i < to; ++i) sum += static_cast<float>(src[i]);
    }
    return static_cast<int>(sum / static_cast<float>(to - from));
}

void SubtractOffset(const int16_t* src, int16_t* dst, int n, int offset) {
    n = static_cast<int16_t>(n);
    if (offset == 0) {
        if (n > 0) std::memcpy(dst, src, static_cast<size_t>(n) * sizeof(int16_t));
        return;
    }
    for (int i = 0; i < n; ++i) dst[i] = static_cast<int16_t>(std::clamp(src[i] - offset, -32768, 32767));
}

void RemoveDcOffset(const int16_t* src, int16_t* dst, int n, bool on) {
    SubtractOffset(src, dst, n, DcOffset(src, n, on));
}

}  // namespace gpr
