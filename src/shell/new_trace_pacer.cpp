/*
 * Lets a refresh through only when more than 100 ms have passed since the shared last-redraw tick;
 * a refused post leaves a trailing refresh pending.
 */
#include "shell/new_trace_pacer.h"

#include "platform/clock.h"

namespace gpr {

bool NewTracePacer::OnPost(uint32_t now) {
    if (TickElapsed(m_last, now) > kMinIntervalMs) {
        m_last = now;
        m_pending = false;
        return true;
    }
    m_pending = true;
    return false;
}

uint32_t NewTracePacer::TrailingDelay(uint32_t now) const {
    if (!m_pending) return 0;
    const uint32_t elapsed = TickElapsed(m_last, now);
    // Last 1000, now 1040: the wait is 61 ms, so elapsed becomes 101.
    return elapsed > kMinIntervalMs ? 1 : kMinIntervalMs + 1 - elapsed;
}

bool NewTracePacer::OnTrailing(uint32_t now) { return m_pending && OnPost(now); }

}  // namespace gpr
