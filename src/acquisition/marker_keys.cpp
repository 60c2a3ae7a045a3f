// Marker keys: the keyboard's keys 1 to 9 and the key on the unit (as key 1) set a marker at the current
// position in every used channel.
#include "acquisition/measure_app.h"

#include <algorithm>
#include <iterator>

#include "acquisition/measure_ui.h"
#include "model/radar_data.h"

namespace gpr {

// The keys' messages share the queue of the posts, but a stop runs from an input event or a command that
// can be handled before them; the kept keys let the stop set them first.
void CMeasureApp::QueueMarkerKey(int key) {
    if (key < 1 || key > 9) return;
    std::unique_lock<std::mutex> lk(m_markerKeyMutex);
    m_queuedMarkerKeys.push_back(key);
    lk.unlock();
    if (m_post.Post(WM_MARKER_KEY + static_cast<uint32_t>(key - 1), 0, 0)) return;
    lk.lock();  // no message will come for it
    for (auto it = m_queuedMarkerKeys.rbegin(); it != m_queuedMarkerKeys.rend(); ++it)
        if (*it == key) {
            m_queuedMarkerKeys.erase(std::next(it).base());
            break;
        }
}

void CMeasureApp::OnMarkerKeyMsg(int key) {
    if (key >= 1 && key <= 9) {
        std::lock_guard<std::mutex> lk(m_markerKeyMutex);
        int& early = m_markerKeysSetEarly[static_cast<size_t>(key - 1)];
        if (early > 0) {
            --early;
            return;
        }
        const auto it = std::find(m_queuedMarkerKeys.begin(), m_queuedMarkerKeys.end(), key);
        if (it != m_queuedMarkerKeys.end()) m_queuedMarkerKeys.erase(it);
    }
    OnMarkerKey(key);
}

void CMeasureApp::SetQueuedMarkerKeys() {
    std::deque<int> keys;
    {
        std::lock_guard<std::mutex> lk(m_markerKeyMutex);
        keys.swap(m_queuedMarkerKeys);
        for (int key : keys) ++m_markerKeysSetEarly[static_cast<size_t>(key - 1)];
    }
    for (int key : keys) OnMarkerKey(key);
}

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
