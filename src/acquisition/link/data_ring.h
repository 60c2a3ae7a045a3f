#pragma once
// The data ring: 80 Mi 16-bit words (160 MiB) with wrapping indices. The receive thread appends whole packets of
// records; one consumer at a time (the acquisition worker, or the UI thread for single and key traces) takes
// them in order. Only words between beg and end are committed; the producer writes only from end up to
// (not onto) beg, so consumers read committed words without the lock. A consumer may sleep in WaitForData;
// the producer wakes it after each commit, so data is taken as soon as it is there rather than at the next poll.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/critical_section.h"

namespace gpr {

class Logger;
namespace test {
struct DataRingAccess;
}

class DataRing {
public:
    // The worker's writes stall while the kernel throttles a disk that another program fills: the ring
    // holds 2.5 s of the unit's highest rate (16 channels x 1024 traces/s x 2048 samples, 67 MB/s), so
    // such a stall, or the worker's on a loaded machine, loses nothing.
    static constexpr int kWords = 80 * 1024 * 1024;

    explicit DataRing(Logger* log = nullptr);
    DataRing(const DataRing&) = delete;
    DataRing& operator=(const DataRing&) = delete;

    // A committed record is waiting.
    bool has_data();
    // get_element's results other than an index.
    static constexpr int kEmpty = -1;
    static constexpr int kPastCommittedWrapping = -2;  // claims more words than committed, past the array end
    static constexpr int kPastCommitted = -3;          // the same without wrapping
    // Index of word 0 of the oldest record when it lies whole in the committed words, or one of the above.
    int get_element();
    // Consumes the oldest record: 1 whole, 0 when the committed words ended first (or the ring is empty).
    int pop_element();
    // Empties the ring and drops the packet being assembled.
    void init_buf();
    // Stores frames again after a fresh start of the receiver (init_buf stops storing the packet in flight).
    void ResumeStoring();

    // The producer's side: holds cs_buf for its life, so one frame's sequence and data steps see one state.
    // A packet is written from end up; its words become visible only at Commit, and DropPacket forgets them.
    class PacketWriter {
    public:
        explicit PacketWriter(DataRing& ring) : m_r(ring), m_lock(ring.cs_buf) {}
        // Starts a packet at the committed end, forgetting any words of an unfinished one.
        void BeginPacket() {
            m_r.cur = m_r.end;
            m_r.pk_ok = true;
        }
        // Makes the words written so far visible; true when any were.
        bool Commit() {
            const bool any = m_r.end != m_r.cur;
            m_r.end = m_r.cur;
            return any;
        }
        // Forgets the packet's words and stores nothing more of it.
        void DropPacket() {
            m_r.cur = m_r.end;
            m_r.pk_ok = false;
        }
        // The packet is still being stored.
        bool Storing() const { return m_r.pk_ok; }
        // Appends words given big-endian; a packet that would fill the ring up to beg is dropped (false).
        bool Append(const uint8_t* bigEndian, int words);

    private:
        DataRing& m_r;
        ScopedLock m_lock;
    };

    // Waits up to ms for a commit or a WakeWaiter; true when a record is waiting. Never holds cs_buf while
    // it sleeps.
    bool WaitForData(std::chrono::milliseconds ms);
    // Ends a pending WaitForData early (or the next one, when none is pending).
    void WakeWaiter();
    // Tells a waiting consumer that end moved. The producer calls it after releasing cs_buf; it costs one
    // atomic increment when nobody waits.
    void NotifyCommitted();

    // Word k of the record starting at index start.
    uint16_t Word(int start, int k) const { return m_words[Wrap(start + k)]; }
    const uint16_t* Words() const { return m_words.get(); }
    static int Wrap(int i) { return i >= kWords ? i - kWords : i; }

    struct Indices {
        int beg, end, cur;
        bool pk_ok;
    };
    Indices Snapshot();
    // The most words the ring held at once (committed and being received) since the last ResetPeak: how
    // close a stalled consumer brought it to full.
    int PeakWords();
    void ResetPeak();
    // Tests set raw contents and indices (a record across the array end, corrupt contents).
    friend struct test::DataRingAccess;

    CCriticalSection cs_buf;

private:
    struct FreeWords {
        void operator()(uint16_t* p) const;
    };
    std::unique_ptr<uint16_t[], FreeWords> m_words;
    Logger* m_log;
    int beg = 0;  // first word of the oldest unconsumed record
    int end = 0;  // one past the last committed word
    int cur = 0;  // one past the last word written of the packet being received
    bool pk_ok = true;  // the data packet being received is still being stored
    int m_peakWords = 0;  // under cs_buf

    // The consumer's wait. Its predicate reads only these, so nobody takes cs_buf under m_waitMutex or the
    // reverse.
    std::atomic<uint64_t> m_commits{0};
    std::atomic<int> m_waiters{0};
    std::mutex m_waitMutex;
    std::condition_variable m_waitCv;
    bool m_woken = false;  // under m_waitMutex
};

}  // namespace gpr
