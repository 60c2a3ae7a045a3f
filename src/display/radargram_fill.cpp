#include "display/radargram_fill.h"

#include <algorithm>

namespace gpr {

int DrawableRows(int rows, int firstSample, int storedSamples) {
    const long long limit = std::min(storedSamples, kMaxTraceSamples);
    const long long n = std::min<long long>(rows, limit - static_cast<long long>(firstSample));
    return (firstSample < 0 || n < 0) ? 0 : static_cast<int>(n);
}

int ColourPass(const int16_t* shown, int columns, int rows, int firstSample, int storedSamples,
               const uint32_t* lut, uint32_t* pixels) {
    const int drawable = DrawableRows(rows, firstSample, storedSamples);
    // The samples run down a column and the pixels along a row: work in tiles so that both the columns
    // read and the pixel rows written stay in the cache.
    constexpr int kTileCols = 32;
    constexpr int kTileRows = 64;
    const size_t stride = static_cast<size_t>(columns);
    for (int r0 = 0; r0 < drawable; r0 += kTileRows) {
        const int r1 = std::min(drawable, r0 + kTileRows);
        for (int c0 = 0; c0 < columns; c0 += kTileCols) {
            const int c1 = std::min(columns, c0 + kTileCols);
            for (int c = c0; c < c1; ++c) {
                const uint16_t* col = reinterpret_cast<const uint16_t*>(shown) +
                                      static_cast<size_t>(c) * kMaxTraceSamples + firstSample;
                uint32_t* out = pixels + c;
                for (int r = r0; r < r1; ++r) out[r * stride] = lut[col[r]];
            }
        }
    }
    return drawable;
}

}  // namespace gpr
