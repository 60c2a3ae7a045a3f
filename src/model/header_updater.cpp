/*
 * Start records each channel that is recording, with its current trace count, and runs a thread
 * that calls UpdateOnce every intervalMs until Stop. UpdateOnce copies a channel's header under
 * the trace-data lock and writes the copy after releasing it.
 */
#include "model/header_updater.h"

#include "model/radar_data.h"

namespace gpr {

void HeaderUpdater::Start(int intervalMs, std::function<void()> eachRound) {
    Stop();
    m_tracked.clear();
    for (auto& slot : m_data.m_channel)
        for (auto& ch : slot)
            if (ch.IsRecording()) m_tracked.push_back({&ch, m_data.TraceCount(ch.m_nSlot, ch.m_nChannel)});
    if (m_tracked.empty()) return;
    m_thread.Start([this, intervalMs, eachRound = std::move(eachRound)](OwnedThread& self) {
        while (!self.WaitForMs(intervalMs)) {
            UpdateOnce();
            if (eachRound) eachRound();
        }
    });
}

void HeaderUpdater::Stop() { m_thread.Stop(); }

int HeaderUpdater::UpdateOnce() {
    int written = 0;
    for (Tracked& t : m_tracked) {
        // The write count is read before the copy, so WriteFileIfCurrent can refuse a copy that a
        // later header write has overtaken.
        const uint64_t writesSeen = t.channel->HeaderWrites();
        CRadHeader copy;
        {
            ScopedLock lock(m_data.Context().LockTraceData());
            if (t.channel->m_nLastTrace == t.written) continue;
            copy = *t.channel;
        }
        if (copy.WriteFileIfCurrent(writesSeen) == 0) {
            t.written = copy.m_nLastTrace;
            ++written;
        }
    }
    return written;
}

}  // namespace gpr
