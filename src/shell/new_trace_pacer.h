#pragma once
// Pacing of the view refreshes that new traces cause: at most one refresh per 100 ms, however fast the
// posts come, and one trailing refresh once the posts stop, so the last traces are drawn too.
#include <cstdint>

namespace gpr {

class NewTracePacer {
public:
    static constexpr uint32_t kMinIntervalMs = 100;

    // lastRedraw is the tick of the last refresh (the application's m_dwLastRedraw).
    explicit NewTracePacer(uint32_t& lastRedraw) : m_last(lastRedraw) {}

    // A new-trace post at tick now. True when the refresh runs now (lastRedraw has moved); otherwise a
    // trailing pass is pending.
    bool OnPost(uint32_t now);
    // Milliseconds until the trailing pass can refresh; 0 when none is pending.
    uint32_t TrailingDelay(uint32_t now) const;
    // The trailing pass at tick now: the same decision as a post, when one is pending.
    bool OnTrailing(uint32_t now);
    bool Pending() const { return m_pending; }

private:
    uint32_t& m_last;
    bool m_pending = false;
};

}  // namespace gpr
