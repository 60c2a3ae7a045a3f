#pragma once
// The two halves of drawing the radargram: the copy of the visible traces out of the display store (done
// under the trace-data lock) and the colour pass from the copied samples into pixels (done after it).
#include <cstdint>
#include <cstring>

#include "model/trace.h"

namespace gpr {

// The first `samples` (at most kMaxTraceSamples) of column i of dst (kMaxTraceSamples apart) receive trace
// first + i when that trace number lies in 0..count-1, else zeros; the rest of each column is left as it
// is. getTrace(n) returns the kMaxTraceSamples samples of trace n.
template <class GetTrace>
void CopyVisibleTraces(int16_t* dst, int columns, int samples, long long first, long long count,
                       GetTrace&& getTrace) {
    const size_t bytes = static_cast<size_t>(samples < 0 ? 0 : samples > kMaxTraceSamples ? kMaxTraceSamples : samples) *
                         sizeof(int16_t);
    for (int i = 0; i < columns; ++i) {
        int16_t* column = dst + static_cast<size_t>(i) * kMaxTraceSamples;
        const long long n = first + i;
        const int16_t* src = (n >= 0 && n < count) ? getTrace(static_cast<int>(n)) : nullptr;
        if (src)
            std::memcpy(column, src, bytes);
        else
            std::memset(column, 0, bytes);
    }
}

// Rows of the radargram that have stored samples behind them: row r shows sample firstSample + r, which
// must lie within the first min(storedSamples, kMaxTraceSamples) samples of the column. Rows from the
// returned count on stay in the background.
int DrawableRows(int rows, int firstSample, int storedSamples);

// pixels[r * columns + i] = lut[shown sample firstSample + r of column i] for r below DrawableRows(...);
// returns that row count. lut is indexed by the sample's 16 bits taken as unsigned.
int ColourPass(const int16_t* shown, int columns, int rows, int firstSample, int storedSamples,
               const uint32_t* lut, uint32_t* pixels);

}  // namespace gpr
