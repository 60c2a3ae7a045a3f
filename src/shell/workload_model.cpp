/*
 * Builds the workload bar's snapshot from the application state and derives everything the paint
 * draws from that copy. Update reads the trigger type, units, position, fullest slot buffer,
 * battery, link and GPS state and the current fix. The text, segment and colour methods read only
 * those copied fields. The position formula and its printed unit both follow the trigger type.
 */
#include "shell/workload_model.h"

#include <algorithm>
#include <cmath>

#include "model/app_state.h"
#include "platform/critical_section.h"
#include "platform/text_file.h"
#include "positioning/gps_app.h"

namespace gpr {

namespace {
// This trigger type has the time-or-key bit set, so PositionText must exclude it explicitly to
// keep a distance unit.
constexpr uint8_t kTrigKeyMode = 0xFF;
constexpr int kBatteryEmpty = 361;
constexpr int kBatterySpan = 90;

bool TimeOrKeyTrigger(uint8_t trig) { return (trig & 0x80) != 0; }

double CurrentPosition(CAppState& app) {
    const CMeasParamSet& p = app.m_measParams;
    const int slot = p.CurSlot();
    // Time or key trigger: the time counter times the current slot and channel's time interval, or
    // 0 when no parameter exists for them.
    if (TimeOrKeyTrigger(p.m_nTrigType)) {
        const CMeasParam* param = p.ParamAt(slot, p.CurChannel());
        return app.m_nTimePosition.load() * (param ? param->m_dTimeInterval : 0.0);
    }
    // Wheel trigger: for example, sign -1, 200 counts, interval 0.05 and factor 1 give -10.
    const double interval = app.m_radarData.Channel(slot, 0).m_dInterval;
    return app.m_nWheelSign.load() * static_cast<double>(app.m_nPosition.load()) * interval / p.UnitFactor();
}

// The fullest buffer of the slots in use; a slot never started (interval 0) has none.
float CurrentWorkload(CAppState& app) {
    float most = 0.0f;
    ScopedLock lock(app.m_pLockCounters);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const CMeasParam* a = app.m_measParams.ParamAt(slot, 0);
        const CMeasParam* b = app.m_measParams.ParamAt(slot, 1);
        if (!(a && a->m_bEnabled) && !(b && b->m_bEnabled)) continue;
        const int interval = app.m_nTraceInterval[slot].load();
        // Skipping interval 0 keeps the division finite; for example, workload 30 over interval 40
        // gives 0.75.
        if (interval == 0) continue;
        most = std::max(most, static_cast<float>(app.m_nWorkload[slot]) / static_cast<float>(interval));
    }
    return most;
}
}  // namespace

void WorkloadModel::Update(CAppState& app) {
    m_nTrigType = app.m_measParams.m_nTrigType;
    m_strUnits = app.m_measParams.m_strUnits;
    m_dPosition = CurrentPosition(app);
    m_fWorkload = CurrentWorkload(app);
    {
        ScopedLock lock(app.m_pLockCounters);
        m_nBattery = app.m_nBattery;
    }
    m_bConnected = app.pisOn.load();
    m_bGpsOpen = app.m_gpsPort && app.m_gpsPort->IsOpen();
    const GpsFix fix = CopyCurrentFix(app);
    m_dLat = fix.latitude;
    m_dLon = fix.longitude;
    m_strLatHemi = fix.ns;
    m_strLonHemi = fix.ew;
    // The hemisphere letters become signs here: W and S negate the degrees, and any other letter
    // leaves them as read.
    if (m_strLonHemi == "W") m_dLon = -m_dLon;
    if (m_strLatHemi == "S") m_dLat = -m_dLat;
}

std::string WorkloadModel::PositionText() const {
    // Key mode shows the time formula's value with a distance unit, as the axes do.
    if (TimeOrKeyTrigger(m_nTrigType) && m_nTrigType != kTrigKeyMode) return CFormat("%.2f s", m_dPosition);
    if (m_strUnits == "F") return CFormat("%.2f ft", m_dPosition);
    if (m_strUnits == "I") return CFormat("%.2f in", m_dPosition);
    return CFormat("%.2f m", m_dPosition);
}

int WorkloadModel::LitSegments() const {
    // Clamped while still a float, so no value (negative, huge, NaN) can overflow the conversion.
    const float scaled = m_fWorkload * kSegments;
    if (!(scaled > 0.0f)) return 0;
    // Truncation lights whole fifteenths only: 0.5 scales to 7.5 and lights 7, while 1.0 or more
    // lights all 15.
    return static_cast<int>(std::min(scaled, static_cast<float>(kSegments)));
}

Rgb WorkloadModel::SegmentColour(int i) const {
    if (i >= LitSegments()) return kStockGrey;
    // Lit segments 0 to 6 are green, 7 to 11 yellow and 12 to 14 red.
    if (i <= 6) return kWorkloadGreen;
    if (i <= 11) return kWorkloadYellow;
    return kWorkloadRed;
}

std::pair<int, int> WorkloadModel::SegmentEdges(int left, int width, int i) {
    // With width 150, segment 0 spans left..left+10 and segment 1 spans left+9..left+20.
    const int right = left + (i + 1) * width / kSegments;
    const int segLeft = i == 0 ? left : left + i * width / kSegments - 1;
    return {segLeft, right};
}

double WorkloadModel::BatteryFraction() const {
    // For example, 406 gives (406-361)*1000/90 = 500 thousandths, a fraction of 0.5, which
    // BatteryColour shows yellow.
    const double thousandths = std::round((static_cast<double>(m_nBattery) - kBatteryEmpty) * 1000.0 / kBatterySpan);
    return std::clamp(thousandths, 0.0, 1000.0) / 1000.0;
}

int WorkloadModel::BatteryFillWidth(int width) const {
    return m_bConnected ? static_cast<int>(width * BatteryFraction()) : 0;
}

Rgb WorkloadModel::BatteryColour() const {
    const double f = BatteryFraction();
    if (f >= 0.8) return kWorkloadGreen;
    if (f >= 0.5) return kWorkloadYellow;
    return kWorkloadRed;
}

std::string WorkloadModel::LatitudeText() const {
    if (!m_bGpsOpen) return "Off.";
    return m_dLat == 0.0 ? "No Fix" : CFormat("%.7f", m_dLat);
}

std::string WorkloadModel::LongitudeText() const {
    if (!m_bGpsOpen) return "Off.";
    return m_dLat == 0.0 ? "No Fix" : CFormat("%.7f", m_dLon);
}

}  // namespace gpr
