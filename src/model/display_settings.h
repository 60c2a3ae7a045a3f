#pragma once
// What turns a sample amplitude into a colour: the 64-entry palette and the display gain, with the default
// palette file that carries the palette from one run to the next. No window system here: the view, the
// printout and the palette dialog all read the same record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gpr {

// Colours (0x00BBGGRR) as ".pal" files and the profile keep them: four bytes a colour, little-endian.
std::vector<uint8_t> ColourBytes(const uint32_t* colours, size_t count);
// The n bytes given overwrite the colours' leading bytes in that order (at most count colours' worth); the
// rest keep their values.
void OverlayColourBytes(uint32_t* colours, size_t count, const uint8_t* bytes, size_t n);

class CDisplaySettings {
public:
    static constexpr int kColors = 64;
    static constexpr int kMinGain = 1;
    static constexpr int kMaxGain = 50;

    // Grey ramp, gain 1, path "<application-data folder>/palette" (the folder is created when missing).
    CDisplaySettings();

    // Every writer of the gain goes through here, so the colour index can never leave the palette.
    static int ClampGain(long long gain);
    void SetGain(long long gain) { m_nGain = ClampGain(gain); }

    void SetGreyRamp();
    // Gain and colours of another instance; the path stays ours.
    void CopyPalette(const CDisplaySettings& other);

    // Reads the default palette; on failure the grey ramp (the gain is kept) and IDS_PALETTE_READ_ERROR,
    // except on a first start: no file at all gets the grey ramp written as the palette file, without a message.
    void LoadPalette();
    // Writes the default palette; on failure IDS_PALETTE_WRITE_ERROR and the old file stays as it was.
    void SavePalette() const;
    bool ReadPalette();
    bool WritePalette() const;
    // The palette file's content as WritePalette writes it.
    std::string PaletteText() const;

    uint32_t m_colors[kColors];  // 0x00RRGGBB, entry 32 is zero amplitude
    int m_nGain;
    std::string m_strPath;
};

}  // namespace gpr
