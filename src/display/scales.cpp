/*
 * Turns the trigger type, intervals, calibration and velocity into the axes' spacing per trace and
 * per sample, and into the two axis titles. The plain functions keep no state, so they can be
 * called in any order. The second group reads the same inputs from the program state for the
 * current slot and channel and passes them to the plain functions.
 */
#include "display/scales.h"

namespace gpr {

float TraceSpacing(uint8_t trigType, double timeInterval, double wheelInterval, float unitFactor) {
    // With bit 7 set, the time interval is the spacing itself; otherwise wheel metres are divided
    // by metres per unit, so 0.05 m with unit factor 0.3048 gives about 0.164 ft per trace.
    if (IsTimeOrKeyTrigger(trigType)) return static_cast<float>(timeInterval);
    return static_cast<float>(wheelInterval / unitFactor);
}

float SampleSpacing(int freqSteps, double sysCal, bool timeScale, float velocity, float unitFactor) {
    // t is in ns, and depth halves the two-way path: velocity 0.1 m/us, unit factor 1 and t 10 ns
    // give 0.1 / 2000 x 10 = 0.0005 m per sample.
    const double t = freqSteps * sysCal * 1000.0;
    if (timeScale) return static_cast<float>(t);
    return static_cast<float>(velocity / (unitFactor * 2000.0) * t);
}

std::string HorizontalAxisTitle(uint8_t trigType, const std::string& units) {
    // Any unit string other than "I" or "F" falls to metres. The key trigger 0xFF is tested before
    // the bit-7 test because it also has bit 7 set.
    const char* unit = units == "I" ? "inches" : units == "F" ? "ft" : "m";
    if (trigType == 0xFF) return std::string("Distance [") + unit + "] - Press Enter to record trace";
    // Every time trigger (0x80..0xFE) is labelled as time, like its spacing.
    if (IsTimeOrKeyTrigger(trigType)) return "Time [s]";
    return std::string("Distance [") + unit + "]";
}

std::string VerticalAxisTitle(bool timeScale, const std::string& unitName) {
    if (timeScale) return "Time [ns]";
    return "Depth [" + unitName + "]";
}

void UpdateAxisTitles(CAxisScale& axis, uint8_t trigType, const std::string& units, bool timeScale,
                      const std::string& unitName) {
    axis.SetTitle(true, HorizontalAxisTitle(trigType, units));
    axis.SetTitle(false, VerticalAxisTitle(timeScale, unitName));
}

}  // namespace gpr

#include "model/app_state.h"

namespace gpr {

float GetSampleSpacing(const CAppState& app) {
    const CMeasParamSet& mp = app.m_measParams;
    const CMeasParam* p = mp.ParamAt(mp.m_nCurSlot, mp.m_nCurChannel);
    // Without a parameter for the current slot and channel, 0 is returned before any calibration
    // is read.
    if (!p) return 0.0f;
    return SampleSpacing(p->m_nFreqSteps, mp.SysCal(mp.m_nCurSlot, p->m_nRampIndex), app.m_nScale != 0,
                         app.m_fVelocity, mp.UnitFactor());
}

void UpdateAxisTitles(CAxisScale& axis, const CAppState& app) {
    const CMeasParamSet& mp = app.m_measParams;
    UpdateAxisTitles(axis, mp.m_nTrigType, mp.m_strUnits, app.m_nScale != 0, mp.UnitName());
}

}  // namespace gpr
