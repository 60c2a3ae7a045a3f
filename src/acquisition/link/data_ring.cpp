#include "acquisition/link/data_ring.h"

#include <cstdlib>
#include <new>

#include "model/logger.h"
#include "platform/text_file.h"

namespace gpr {

namespace {
// Big-endian words of the wire into host-order words of the ring.
inline void SwapCopy(uint16_t* dst, const uint8_t* src, int words) {
    for (int i = 0; i < words; ++i) dst[i] = static_cast<uint16_t>((src[2 * i] << 8) | src[2 * i + 1]);
}
}  // namespace

DataRingNoMemory::DataRingNoMemory(size_t bytes)
    : m_text(CFormat("Not enough memory for the data ring: %.1f MiB could not be allocated",
                     static_cast<double>(bytes) / (1 << 20))) {}

// Zeroed pages from the system: memory is touched only as the ring fills, and given back when freed.
DataRing::DataRing(Logger* log)
    : m_allocate([](size_t count, size_t size) { return std::calloc(count, size); }), m_log(log) {
    m_floor = static_cast<uint16_t*>(m_allocate(kMinWords, sizeof(uint16_t)));
    if (!m_floor) throw DataRingNoMemory(size_t{kMinWords} * sizeof(uint16_t));
    m_words = m_floor;
}

DataRing::~DataRing() {
    std::free(m_measure);
    std::free(m_floor);
}

uint16_t* DataRing::Use(uint16_t* words, int size) {
    ScopedLock lk(cs_buf);
    uint16_t* const old = m_measure;
    m_measure = words == m_floor ? nullptr : words;
    m_words = words;
    m_size = size;
    beg = end = cur = 0;
    // As after init_buf: the tail of a packet in flight is not stored from index 0.
    pk_ok = false;
    m_peakWords = 0;
    return old;
}

bool DataRing::Make(int words) {
    // The old storage goes first: both at once is what could fail.
    GiveBack();
    if (words <= kMinWords) return true;
    auto* storage = static_cast<uint16_t*>(m_allocate(static_cast<size_t>(words), sizeof(uint16_t)));
    if (!storage) return false;
    Use(storage, words);
    return true;
}

void DataRing::GiveBack() {
    if (m_words == m_floor) return;
    // Freed outside cs_buf: the receive thread may wait for it.
    std::free(Use(m_floor, kMinWords));
}

bool DataRing::has_data() {
    ScopedLock lk(cs_buf);
    return beg != end;
}

int DataRing::get_element() {
    ScopedLock lk(cs_buf);
    if (beg == end) return kEmpty;
    const int n = m_words[beg] / 2 + 1;
    const int next = beg + n;
    if (next >= m_size) {
        if (end <= beg && end >= next - m_size) return beg;
        return kPastCommittedWrapping;
    }
    if (end < beg || end >= next) return beg;
    if (m_log)
        m_log->Write("QN_Ethernet::get_element", LOG_ERR, "get elm.err.1: -3; beg=%d; end=%d; %d %d %d\n", beg,
                     end, m_words[beg], m_words[Wrap(beg + 1)], next);
    return kPastCommitted;
}

int DataRing::pop_element() {
    ScopedLock lk(cs_buf);
    if (beg == end) return 0;
    const int n = m_words[beg] / 2 + 1;
    const int committed = end >= beg ? end - beg : end + m_size - beg;
    if (n <= committed) {
        beg = Wrap(beg + n);
        return 1;
    }
    beg = end;
    return 0;
}

void DataRing::init_buf() {
    ScopedLock lk(cs_buf);
    beg = end = cur = 0;
    // A tail of the packet in flight must not be stored from index 0 and committed later.
    pk_ok = false;
}

void DataRing::ResumeStoring() {
    ScopedLock lk(cs_buf);
    pk_ok = true;
}

bool DataRing::PacketWriter::Append(const uint8_t* bigEndian, int words) {
    if (words <= 0) return true;
    // Storing `room` words would make cur meet beg, which reads as an empty ring.
    int room = m_r.beg - m_r.cur;
    if (room <= 0) room += m_r.m_size;
    if (words >= room) {
        DropPacket();
        return false;
    }
    const int size = m_r.m_size;
    const int first = words < size - m_r.cur ? words : size - m_r.cur;
    SwapCopy(m_r.m_words + m_r.cur, bigEndian, first);
    SwapCopy(m_r.m_words, bigEndian + 2 * first, words - first);
    m_r.cur = m_r.Wrap(m_r.cur + words);
    const int held = size - room + words;
    if (held > m_r.m_peakWords) m_r.m_peakWords = held;
    return true;
}

DataRing::Indices DataRing::Snapshot() {
    ScopedLock lk(cs_buf);
    return {beg, end, cur, pk_ok};
}

int DataRing::PeakWords() {
    ScopedLock lk(cs_buf);
    return m_peakWords;
}

void DataRing::ResetPeak() {
    ScopedLock lk(cs_buf);
    m_peakWords = 0;
}

bool DataRing::WaitForData(std::chrono::milliseconds ms) {
    // Taken before the look at the indices: a commit after the look changes it, so it cannot be missed.
    const uint64_t seen = m_commits.load();
    if (has_data()) return true;
    {
        std::unique_lock<std::mutex> lk(m_waitMutex);
        m_waiters.fetch_add(1);
        m_waitCv.wait_for(lk, ms, [&] { return m_woken || m_commits.load() != seen; });
        m_waiters.fetch_sub(1);
        m_woken = false;
    }
    return has_data();
}

void DataRing::WakeWaiter() {
    {
        std::lock_guard<std::mutex> lk(m_waitMutex);
        m_woken = true;
    }
    m_waitCv.notify_all();
}

void DataRing::NotifyCommitted() {
    m_commits.fetch_add(1);
    // A waiter registers before it reads m_commits, so either it sees the new count or we see it here.
    if (m_waiters.load() == 0) return;
    { std::lock_guard<std::mutex> lk(m_waitMutex); }
    m_waitCv.notify_all();
}

}  // namespace gpr
