/*
 * Maps 16-bit samples to opaque pixel colours through the display palette and gain. CColorTable
 * caches one entry per sample value and rebuilds only when the gain or a palette entry changes.
 */
#include "display/color_table.h"

#include <cmath>
#include <cstring>

namespace gpr {

int PaletteIndex(int sample, int gain) {
    const long long product = static_cast<long long>(sample) * CDisplaySettings::ClampGain(gain);
    // For example, sample 1024 at gain 10 gives 10240 / 1024 + 32 = 42; sample -32768 at gain 50
    // clamps to 0.
    const double index = std::trunc(static_cast<double>(product) / 1024.0 + 32.0);
    if (index <= 0.0) return 0;
    if (index > 63.0) return 63;
    return static_cast<int>(index);
}

uint32_t SampleToColor(const CDisplaySettings& display, int16_t sample) {
    return display.m_colors[PaletteIndex(sample, display.m_nGain)] | kOpaque;
}

CColorTable::CColorTable() : m_lut(65536, kOpaque) {}

bool CColorTable::Update(const CDisplaySettings& display) {
    // An unchanged gain and palette keep the built table, so Update is cheap to call on each
    // paint.
    if (m_built && m_gain == display.m_nGain && std::memcmp(m_colors, display.m_colors, sizeof m_colors) == 0)
        return false;
    std::memcpy(m_colors, display.m_colors, sizeof m_colors);
    m_gain = display.m_nGain;
    for (int s = -32768; s <= 32767; ++s)
        m_lut[static_cast<uint16_t>(s)] = display.m_colors[PaletteIndex(s, m_gain)] | kOpaque;
    m_built = true;
    return true;
}

}  // namespace gpr
