/*
 * Guards the ring with cs_crb. push_answ writes at m_crb2 and wakes waiters, read_answ takes the
 * entry at m_crb1, and WaitUntil sleeps on the condition variable until the two indices differ.
 */
#include "acquisition/link/answer_ring.h"

#include <cstring>
#include <mutex>

namespace gpr {

void AnswerRing::push_answ(uint16_t chn, uint16_t pk_num, const uint8_t answ[8]) {
    {
        ScopedLock lk(cs_crb);
        crb_entry& e = m_ring[m_crb2];
        e.chn = chn;
        e.pk_num = pk_num;
        std::memcpy(e.answ, answ, 8);
        m_crb2 = (m_crb2 + 1) % kEntries;
        // Stepping back when the indices meet leaves the entry just written unread, so a full ring
        // drops the new answer instead of reading as empty.
        if (m_crb2 == m_crb1) m_crb2 = m_crb2 == 0 ? kEntries - 1 : m_crb2 - 1;
    }
    m_cv.notify_all();
}

int AnswerRing::read_answ(crb_entry& out) {
    ScopedLock lk(cs_crb);
    if (m_crb1 == m_crb2) return 1;
    out = m_ring[m_crb1];
    m_crb1 = (m_crb1 + 1) % kEntries;
    return 0;
}

void AnswerRing::init_crb() {
    ScopedLock lk(cs_crb);
    m_crb1 = m_crb2 = 0;
    for (auto& e : m_ring) e = crb_entry{};
}

bool AnswerRing::WaitUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<CCriticalSection> lk(cs_crb);
    return m_cv.wait_until(lk, deadline, [this] { return m_crb1 != m_crb2; });
}

}  // namespace gpr
