#pragma once
// Writes into a data ring the way no producer would: raw words and indices, for records across the array
// end, corrupt contents and stale data.
#include <cstdint>

#include "acquisition/link/data_ring.h"

namespace gpr::test {

struct DataRingAccess {
    static uint16_t* Words(DataRing& ring) { return ring.m_words; }

    // Sets the indices and wakes a waiting consumer, as a commit would.
    static void Set(DataRing& ring, int beg, int end, int cur) {
        {
            ScopedLock lk(ring.cs_buf);
            ring.beg = beg;
            ring.end = end;
            ring.cur = cur;
        }
        ring.NotifyCommitted();
    }
};

}  // namespace gpr::test
