/*
 * Adapts CAppState to the CViewState reads the view makes. Each channel read resolves the current
 * slot and channel afresh through Current(), so a channel change shows on the next call. Every
 * such read returns 0, null or an empty value when that pair lies outside the unit. The atomic
 * fields are read with load(). TraceDataLock hands out the lock the caller holds around trace
 * access. The free functions derive the scale factors from the current parameters.
 */
#include "display/app_view_state.h"

#include <algorithm>

#include "acquisition/marker_set.h"
#include "display/scales.h"
#include "model/app_state.h"

namespace gpr {

namespace {
bool InUnit(int slot, int channel) {
    // Both bounds are checked before the fixed arrays are indexed; a channel of -1 for no
    // selection gives false.
    return slot >= 0 && slot < CRadarData::kSlots && channel >= 0 && channel < CRadarData::kChannels;
}
}  // namespace

CRadarChannelFile* CAppViewState::Current() {
    const CMeasParamSet& mp = m_app.m_measParams;
    if (!InUnit(mp.m_nCurSlot, mp.m_nCurChannel)) return nullptr;
    return &m_app.m_radarData.Channel(mp.m_nCurSlot, mp.m_nCurChannel);
}

CCriticalSection* CAppViewState::TraceDataLock() { return m_app.m_pLockTraceData; }

int CAppViewState::TraceCount() {
    CRadarChannelFile* ch = Current();
    // The channel's last-trace field serves as the trace count.
    return ch ? ch->m_nLastTrace : 0;
}

const int16_t* CAppViewState::GetTrace(int n) {
    CRadarChannelFile* ch = Current();
    // A channel without a ring buffer has no traces to return.
    return (ch && ch->m_pRing) ? ch->m_pRing->GetTrace(n) : nullptr;
}

std::string CAppViewState::RadPath() {
    CRadarChannelFile* ch = Current();
    return ch ? ch->m_strRadPath : std::string();
}

int CAppViewState::StoredSamples() {
    CRadarChannelFile* ch = Current();
    return ch ? ch->m_nSamples : 0;
}

int CAppViewState::ParamSamples() {
    const CMeasParamSet& mp = m_app.m_measParams;
    // ParamAt can return null on its own, so this check is separate from the unit bounds.
    const CMeasParam* p = mp.ParamAt(mp.m_nCurSlot, mp.m_nCurChannel);
    return p ? p->m_nSamples : 0;
}

int CAppViewState::TimeZero() {
    const CMeasParamSet& mp = m_app.m_measParams;
    const CMeasParam* p = mp.ParamAt(mp.m_nCurSlot, mp.m_nCurChannel);
    return p ? p->m_nTimeZero : 0;
}

uint8_t CAppViewState::TrigType() { return m_app.m_measParams.m_nTrigType; }
bool CAppViewState::Measuring() { return m_app.m_bMeasuring.load(); }
int CAppViewState::Position() { return m_app.m_nPosition.load(); }
int CAppViewState::WheelSign() { return m_app.m_nWheelSign.load(); }
int CAppViewState::TraceWndWidth() { return m_app.m_nTraceWndWidth; }
const CDisplaySettings& CAppViewState::Display() { return m_app.m_display; }

void CAppViewState::GetMarkers(std::vector<ViewMarker>& out) {
    // Cleared first, so a slot or channel outside the unit leaves the caller with no markers.
    out.clear();
    const CMeasParamSet& mp = m_app.m_measParams;
    if (!InUnit(mp.m_nCurSlot, mp.m_nCurChannel)) return;
    for (const RadarMarker& m : m_app.m_radarData.m_markers[mp.m_nCurSlot][mp.m_nCurChannel].m_markers)
        out.push_back({m.m_nTrace, m.m_nType});
}

bool CAppViewState::MarkerColours(uint32_t colours[9]) {
    const CMarkerSet* set = m_app.m_pMarkerSet;
    // Without a marker set the caller's array is left untouched.
    if (!set) return false;
    std::copy(std::begin(set->m_colour), std::end(set->m_colour), colours);
    return true;
}

std::string CAppViewState::Units() { return m_app.m_measParams.m_strUnits; }
bool CAppViewState::TimeScale() { return m_app.m_nScale != 0; }
std::string CAppViewState::UnitName() { return m_app.m_measParams.UnitName(); }

float GetTraceSpacing(CAppState& app) {
    const CMeasParamSet& mp = app.m_measParams;
    const CMeasParam* p = mp.ParamAt(mp.m_nCurSlot, mp.m_nCurChannel);
    if (!p) return 0.0f;
    // The wheel interval always comes from channel 0 of the current slot, whichever channel is
    // current.
    const double wheelInterval = app.m_radarData.Channel(mp.m_nCurSlot, 0).m_dInterval;
    return TraceSpacing(mp.m_nTrigType, p->m_dTimeInterval, wheelInterval, mp.UnitFactor());
}

Vec2f GetScaleFactors(CAppState& app) { return Vec2f(GetTraceSpacing(app), GetSampleSpacing(app)); }

}  // namespace gpr
