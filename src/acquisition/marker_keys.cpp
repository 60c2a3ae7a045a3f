// Marker keys: the keyboard's keys 1 to 9 and the key on the unit (as key 1) set a marker at the current
// position in every used channel.
#include "acquisition/measure_app.h"
#include "acquisition/measure_ui.h"
#include "model/radar_data.h"

namespace gpr {

void CMeasureApp::OnMarkerKey(int key) {
    if (!m_ui.ActiveDocument()) return;
    if (!m_state.m_bMeasuring) return;
    if (key < 1 || key > 9 || (m_isMarkerKeyActive && !m_isMarkerKeyActive(key))) return;
    const uint8_t trig = m_state.m_measParams.m_nTrigType;
    int32_t position;
    if (IsTimeOrKeyTrigger(trig)) {
        ScopedLock lock(m_state.m_pLockTraceData);
        position = m_state.m_radarData.Channel(CurSlot(), CurChannel()).m_nLastTrace;
    } else {
        position = ClampedProduct(m_state.m_nWheelSign.load(), m_state.m_nPosition.load());
    }
    for (int s = 0; s < kSlotCount; ++s)
        for (int c = 0; c < kChannelCount; ++c)
            if (ChannelUsed(s, c)) m_state.m_radarData.m_markers[s][c].AddMarker(position, 0, static_cast<int16_t>(key));
}

}  // namespace gpr
