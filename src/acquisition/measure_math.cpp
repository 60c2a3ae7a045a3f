#include "acquisition/measure_math.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace gpr {

int TraceIntervalTicks(double value) {
    if (std::isnan(value) || value < 1.0) return 1;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(value);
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

void RemoveDcOffset(const int16_t* src, int16_t* dst, int n, bool on) {
    n = static_cast<int16_t>(n);  // the header's count as 16-bit
    if (n <= 0) return;
    int offset = 0;
    const int from = n / 2, to = n - 5;
    if (on && from < to) {
        float sum = 0.0f;
        if (to - from <= 512) {
            // No partial sum of 512 16-bit values passes 2^24, so the float sum in order is exact and
            // equals the integer sum, which the compiler can vectorise.
            int32_t whole = 0;
            for (int i = from; i < to; ++i) whole += src[i];
            sum = static_cast<float>(whole);
        } else {
            for (int i = from; i < to; ++i) sum += static_cast<float>(src[i]);
        }
        offset = static_cast<int>(sum / static_cast<float>(to - from));
    }
    for (int i = 0; i < n; ++i) dst[i] = static_cast<int16_t>(std::clamp(src[i] - offset, -32768, 32767));
}

}  // namespace gpr
