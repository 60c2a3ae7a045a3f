#pragma once
// Sample amplitude to pixel colour. The paint looks every pixel up in a table of all 65536 sample values,
// rebuilt when the palette or the gain changes, so it costs one load per pixel.
#include <cstdint>
#include <vector>

#include "model/display_settings.h"

namespace gpr {

// Pixels of a QImage::Format_RGB32 need the top byte set; the palette keeps the file's values.
constexpr uint32_t kOpaque = 0xFF000000u;

// Palette index of a sample: trunc(sample x gain / 1024 + 32) clamped to 0..63, with the gain clamped to
// 1..50 first. Computed in 64 bits, so no gain can wrap the index to the other end of the palette.
int PaletteIndex(int sample, int gain);

// The pixel of a sample: the palette entry with the top byte set.
uint32_t SampleToColor(const CDisplaySettings& display, int16_t sample);

class CColorTable {
public:
    CColorTable();
    // Rebuilds the table when the palette or the gain differs from the last build; true when it did.
    bool Update(const CDisplaySettings& display);
    uint32_t operator[](int16_t sample) const { return m_lut[static_cast<uint16_t>(sample)]; }
    // Indexed by the sample's 16 bits taken as unsigned.
    const uint32_t* Data() const { return m_lut.data(); }

private:
    std::vector<uint32_t> m_lut;
    uint32_t m_colors[CDisplaySettings::kColors] = {};
    int m_gain = 0;
    bool m_built = false;
};

}  // namespace gpr
