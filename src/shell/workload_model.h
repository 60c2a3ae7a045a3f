#pragma once
// What the workload bar shows, without the window system: the position, the unit's buffer fill, the
// battery and the GPS position, copied from the state record by Update and turned into texts, lit
// segments, edges and colours for the paint, which then reads nothing else and takes no lock.
#include <cstdint>
#include <string>
#include <utility>

#include "resources/colours.h"

namespace gpr {

class CAppState;

inline constexpr Rgb kWorkloadBlack{0, 0, 0};
inline constexpr Rgb kWorkloadWhite{255, 255, 255};
inline constexpr Rgb kWorkloadGreen{0, 255, 0};
inline constexpr Rgb kWorkloadYellow{255, 255, 0};
inline constexpr Rgb kWorkloadRed{255, 0, 0};

inline bool operator==(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

struct WorkloadModel {
    static constexpr int kSegments = 15;

    // Update's values.
    double m_dPosition = 0.0;
    float m_fWorkload = 0.0f;  // 1.0 = the unit's buffer is full
    double m_dLat = 0.0;       // degrees, negative in the south
    double m_dLon = 0.0;       // degrees, negative in the west
    std::string m_strLatHemi, m_strLonHemi;
    // What the paint needs besides, taken at the same moment.
    int m_nBattery = 0;
    bool m_bConnected = false;
    bool m_bGpsOpen = false;
    uint8_t m_nTrigType = 0;
    std::string m_strUnits;

    // Reads the positions (atomics), the workload and battery under the counters lock and the fix under
    // its own; called on the UI thread.
    void Update(CAppState& app);

    std::string PositionText() const;
    // Segments lit: one per full fifteenth of the workload, 0..15 whatever the value.
    int LitSegments() const;
    Rgb SegmentColour(int i) const;
    // Left and right edge of segment i in a box starting at left, width wide; neighbours share a pixel.
    static std::pair<int, int> SegmentEdges(int left, int width, int i);
    // 0..1: 361 and below empty, 451 and above full, in thousandths rounded half away from zero.
    double BatteryFraction() const;
    // The lit part of a battery box width wide: 0 without a unit.
    int BatteryFillWidth(int width) const;
    Rgb BatteryColour() const;
    std::string LatitudeText() const;
    std::string LongitudeText() const;
};

}  // namespace gpr
