#pragma once
// Brings the ".rad" headers of a running recording up to date at a bounded interval, on a thread of its own,
// so that a crash or a power loss leaves headers at most one interval behind their ".rd3" files (the next
// start repairs the rest: recording_marker.h). A round copies each header under the trace-data lock (a
// short copy: the worker's count waits at most for that) and formats and writes it outside that lock; only
// headers whose trace count moved since their last write are written, and a copy that a newer header write
// overtook gives way to it. The worker's ".rd3" writes never wait for it.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/owned_thread.h"

namespace gpr {

class CRadarData;
class CRadarChannelFile;

class HeaderUpdater {
public:
    explicit HeaderUpdater(CRadarData& data) : m_data(data) {}
    ~HeaderUpdater() { Stop(); }
    HeaderUpdater(const HeaderUpdater&) = delete;
    HeaderUpdater& operator=(const HeaderUpdater&) = delete;

    // Starts the updates of the channels that record now, one round every intervalMs. The counts the
    // start wrote are taken as written. eachRound, when given, runs on the thread after every round.
    void Start(int intervalMs, std::function<void()> eachRound = {});
    // Ends the updates and joins the thread: no update is written after it returns.
    void Stop();
    bool Running() const { return m_thread.Joinable(); }
    // One round (the thread's work): the number of headers written.
    int UpdateOnce();

private:
    struct Tracked {
        CRadarChannelFile* channel;
        int32_t written;  // the trace count of its last write
    };
    CRadarData& m_data;
    OwnedThread m_thread;
    std::vector<Tracked> m_tracked;
};

}  // namespace gpr
