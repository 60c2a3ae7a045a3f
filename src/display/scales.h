#pragma once
// The scale operations behind the axes and the status texts: value units per trace and per sample, and the
// axis titles, as plain functions of the values they depend on.
#include <cstdint>
#include <string>

#include "display/axis_scale.h"

namespace gpr {

// Bit 7 of the trigger type set: time (0x80..0xFE) or key (0xFF) trigger, no wheel.
inline bool IsTimeOrKeyTrigger(uint8_t trigType) { return (trigType & 0x80) != 0; }

// Per trace: the time interval in seconds with bit 7 set, else the wheel trace interval (metres) divided
// by the unit factor (metres per display unit).
float TraceSpacing(uint8_t trigType, double timeInterval, double wheelInterval, float unitFactor);

// Per sample: t = freqSteps x sysCal x 1000 ns; in depth scale (timeScale false) velocity (m/us) /
// (unitFactor x 2000) x t, in display units.
float SampleSpacing(int freqSteps, double sysCal, bool timeScale, float velocity, float unitFactor);

std::string HorizontalAxisTitle(uint8_t trigType, const std::string& units);
std::string VerticalAxisTitle(bool timeScale, const std::string& unitName);

// Sets both titles of an axis object.
void UpdateAxisTitles(CAxisScale& axis, uint8_t trigType, const std::string& units, bool timeScale,
                      const std::string& unitName);

}  // namespace gpr

// ---- The same read from the program state, for the current slot and channel ----
namespace gpr {
class CAppState;

// Per sample, from the current channel's frequency steps and the slot's calibration for its ramp; 0 when
// the current slot or channel lies outside the unit.
float GetSampleSpacing(const CAppState& app);
// Both titles from the trigger type, the distance unit and the vertical scale of the state.
void UpdateAxisTitles(CAxisScale& axis, const CAppState& app);
}  // namespace gpr
