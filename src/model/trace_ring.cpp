/*
 * Keeps one channel's newest traces in a ring over one anonymous memory block, addressed by
 * absolute trace number. Push and PushSlot accept only rising numbers and go through Advance,
 * which zeros the slots of skipped numbers and re-seats the ring after a jump of a whole capacity.
 * SlotOf maps a held number to its slot, counting back from the newest. Outside a measurement,
 * GetTrace refills a window from the attached file through Reload.
 */
#include "model/trace_ring.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "model/radar_channel_file.h"
#include "model/radar_data_context.h"
#include "resources/string_ids.h"

namespace gpr {

namespace {
// Returned for any trace not held, so callers always get kMaxTraceSamples readable samples.
const int16_t kZeroTrace[kMaxTraceSamples] = {};
}  // namespace

// A capacity below 1 is raised to 1, so the modulo in SlotOf and Advance never divides by zero.
CTraceRing::CTraceRing(int capacity) : m_nCapacity(std::max(capacity, 1)) {
    m_nBlockBytes = static_cast<size_t>(m_nCapacity) * kMaxTraceSamples * sizeof(int16_t);
    // Anonymous pages start as zeros and take memory only once written.
    void* p = ::mmap(nullptr, m_nBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    m_pBlock = static_cast<int16_t*>(p);
    m_pFilled = std::make_unique<uint16_t[]>(static_cast<size_t>(m_nCapacity));
}

CTraceRing::~CTraceRing() { ::munmap(m_pBlock, m_nBlockBytes); }

void CTraceRing::ZeroSlot(int slot) {
    std::memset(SlotSamples(slot), 0, m_pFilled[slot] * sizeof(int16_t));
    m_pFilled[slot] = 0;
}

void CTraceRing::Attach(CRadarChannelFile* source, const RadarDataContext* ctx) {
    m_pSource = source;
    m_pCtx = ctx;
}

void CTraceRing::Allocate() {
    // Only slots below m_nUsedSlots have ever been written; the rest still read as zero.
    std::memset(m_pBlock, 0, static_cast<size_t>(m_nUsedSlots) * kMaxTraceSamples * sizeof(int16_t));
    std::fill_n(m_pFilled.get(), m_nUsedSlots, uint16_t{0});
    m_nUsedSlots = 0;
    m_nWriteSlot = -1;
    m_nFirstTrace = 0;
    m_nLastTrace = -1;
}

void CTraceRing::Populate() {
#ifdef MADV_POPULATE_WRITE
    if (::madvise(m_pBlock, m_nBlockBytes, MADV_POPULATE_WRITE) == 0) return;
#endif
    // Kernels without the advice: write each page once; every slot reads as zeros here anyway.
    const long page = ::sysconf(_SC_PAGESIZE);
    // volatile keeps the compiler from dropping stores of zero into memory that already reads as
    // zero.
    auto* bytes = reinterpret_cast<volatile char*>(m_pBlock);
    for (size_t i = 0; i < m_nBlockBytes; i += static_cast<size_t>(page > 0 ? page : 4096)) bytes[i] = 0;
}

int CTraceRing::SlotOf(int32_t n) const {
    // With capacity 2000, m_nWriteSlot 5 and m_nLastTrace 10004, trace 10000 maps to slot 1. Trace
    // 9000 gives -999, corrected to 1001.
    int64_t slot = (static_cast<int64_t>(n) - m_nLastTrace + m_nWriteSlot) % m_nCapacity;
    if (slot < 0) slot += m_nCapacity;
    return static_cast<int>(slot);
}

int16_t* CTraceRing::Advance(int32_t traceNo) {
    int64_t gap = static_cast<int64_t>(traceNo) - m_nLastTrace;
    // A gap of a whole capacity would overwrite even the newest trace held before traceNo is
    // reached.
    if (m_nWriteSlot < 0 || gap >= m_nCapacity) {
        // Nothing held is within reach of the new trace: start over with it alone.
        m_nWriteSlot = 0;
        m_nFirstTrace = traceNo;
        m_nLastTrace = traceNo;
    } else {
        // Example: newest trace 10 in slot 3 and traceNo 13: slots 4 and 5 are zeroed for 11 and
        // 12, and 13 goes to slot 6.
        for (int64_t k = 1; k < gap; ++k) {
            m_nWriteSlot = (m_nWriteSlot + 1) % m_nCapacity;
            ZeroSlot(m_nWriteSlot);
        }
        m_nWriteSlot = (m_nWriteSlot + 1) % m_nCapacity;
        m_nLastTrace = traceNo;
        if (static_cast<int64_t>(m_nLastTrace) - m_nFirstTrace + 1 > m_nCapacity)
            m_nFirstTrace = m_nLastTrace - m_nCapacity + 1;
    }
    m_nUsedSlots = std::max(m_nUsedSlots, m_nWriteSlot + 1);
    return SlotSamples(m_nWriteSlot);
}

int CTraceRing::Push(int32_t traceNo, const int16_t* samples, int count) {
    const int n = samples ? std::clamp(count, 0, kMaxTraceSamples) : 0;
    int16_t* slot = PushSlot(traceNo, n);
    if (!slot) return -1;
    if (n > 0) std::memcpy(slot, samples, sizeof(int16_t) * n);
    return n;
}

int16_t* CTraceRing::PushSlot(int32_t traceNo, int count) {
    // Numbers must rise strictly; an empty ring accepts any non-negative number.
    if (traceNo < 0 || (m_nWriteSlot >= 0 && traceNo <= m_nLastTrace)) return nullptr;
    int16_t* slot = Advance(traceNo);
    const int n = std::clamp(count, 0, kMaxTraceSamples);
    uint16_t& filled = m_pFilled[m_nWriteSlot];
    // Only what the previous trace filled beyond n is zeroed, since the rest of the slot is
    // already zero.
    if (filled > n) std::memset(slot + n, 0, sizeof(int16_t) * (filled - n));
    filled = static_cast<uint16_t>(n);
    return slot;
}

const int16_t* CTraceRing::GetTrace(int32_t n) {
    if (n < 0) return kZeroTrace;
    if (!Holds(n)) {
        // During a measurement no reload is tried, and the trace reads as zeros.
        if (m_pCtx && m_pCtx->Measuring()) return kZeroTrace;
        Reload(n);
        if (!Holds(n)) return kZeroTrace;
    }
    return SlotSamples(SlotOf(n));
}

void CTraceRing::Reload(int32_t n) {
    m_nWriteSlot = -1;
    // Example: n 5000 with capacity 2000 starts at 4000, near the middle of the window; any n
    // below 1000 starts at 0.
    int32_t start = std::max<int64_t>(static_cast<int64_t>(n) - m_nCapacity / 2, 0);
    m_nFirstTrace = start;
    m_nLastTrace = start - 1;
    if (!m_pSource) return;
    int64_t end = std::min<int64_t>(static_cast<int64_t>(start) + m_nCapacity, m_pSource->m_nLastTrace);
    bool shortRead = false;
    for (int64_t i = start; i < end; ++i) {
        int16_t* slot = Advance(static_cast<int32_t>(i));
        if (m_pSource->ReadTrace(static_cast<int32_t>(i), slot, kMaxTraceSamples) != 0) shortRead = true;
        // The whole slot is marked filled, so a later short push zeros its full tail.
        m_pFilled[m_nWriteSlot] = kMaxTraceSamples;
    }
    if (shortRead) {
        // Posted, not shown: the caller holds the trace-data lock, often inside a paint.
        if (Notifier* n = m_pCtx ? m_pCtx->GetNotice() : GetNotifier()) n->PostId(IDS_DATA_FILE_READ_ERROR);
    }
}

}  // namespace gpr
