#pragma once
// The unit's answers, filled by the receive thread and read by the command exchange. 100 entries, at most
// 99 unread: an answer that arrives while 99 wait is dropped.
#include <chrono>
#include <condition_variable>
#include <cstdint>

#include "platform/critical_section.h"

namespace gpr {

struct crb_entry {
    uint16_t chn = 0;     // the unit's channel byte
    uint16_t pk_num = 0;  // packet number of the command answered
    uint8_t answ[8] = {};  // as received
};

class AnswerRing {
public:
    static constexpr int kEntries = 100;

    void push_answ(uint16_t chn, uint16_t pk_num, const uint8_t answ[8]);
    // 0 and the oldest unread entry, or 1 when none is unread.
    int read_answ(crb_entry& out);
    void init_crb();
    // Waits until an answer is unread or the deadline passes; true when one is unread.
    bool WaitUntil(std::chrono::steady_clock::time_point deadline);

    int crb1() {
        ScopedLock lk(cs_crb);
        return m_crb1;
    }
    int crb2() {
        ScopedLock lk(cs_crb);
        return m_crb2;
    }

    CCriticalSection cs_crb;

private:
    std::condition_variable_any m_cv;
    crb_entry m_ring[kEntries];
    int m_crb1 = 0;  // read index
    int m_crb2 = 0;  // write index
};

}  // namespace gpr
