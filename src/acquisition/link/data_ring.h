#pragma once
// The data ring: 16-bit words with wrapping indices. The receive thread appends whole packets of records; one
// consumer at a time (the acquisition worker, or the UI thread for single and key traces) takes them in
// order. Only words between beg and end are committed; the producer writes only from end up to (not onto)
// beg, so consumers read committed words without the lock. A consumer may sleep in WaitForData; the producer
// wakes it after each commit, so data is taken as soon as it is there rather than at the next poll.
//
// Its size follows the measurement: kMinWords outside one (single and key traces need a few records), and
// for a measurement what Make is given, 2.5 s of the set-up's rate; Make and GiveBack run on the UI thread
// while no other consumer runs (before the worker starts, after it was joined).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "platform/critical_section.h"

namespace gpr {

class Logger;
namespace test {
struct DataRingAccess;
}

// A ring's storage of the given bytes could not be had: the program cannot start.
class DataRingNoMemory : public std::bad_alloc {
public:
    explicit DataRingNoMemory(size_t bytes);
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};

class DataRing {
public:
    // The words outside a measurement and the least a measurement gets: the records of single traces, and
    // about 3.6 s of one channel of 512 samples at the unit's highest rate.
    static constexpr int kMinWords = 2'000'000;
    // A measurement's ring holds this long of its set-up's rate: the worker's writes stall while the
    // kernel throttles a disk that another program fills, and such a stall, or the worker's on a loaded
    // machine, must lose nothing.
    static constexpr double kSecondsHeld = 2.5;

    // kMinWords; throws DataRingNoMemory when they cannot be had.
    explicit DataRing(Logger* log = nullptr);
    DataRing(const DataRing&) = delete;
    DataRing& operator=(const DataRing&) = delete;
    ~DataRing();

    // Words of the storage in use.
    int Size() const { return m_size; }
    // A measurement's storage of words (at least kMinWords) in place of the present one, empty. False when
    // the memory could not be had: the ring then has kMinWords.
    bool Make(int words);
    // Back to kMinWords (empty); a measurement's storage is freed.
    void GiveBack();
    // How a storage is allocated (zeroed, like calloc); tests make it fail.
    using Allocator = void* (*)(size_t count, size_t size);
    Allocator m_allocate;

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
    const uint16_t* Words() const { return m_words; }
    // An index one lap on (below 2 x Size()) back into the array.
    int Wrap(int i) const { return i >= m_size ? i - m_size : i; }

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
    // Puts storage of words in use, empty; returns the measurement's storage it replaced (or null).
    uint16_t* Use(uint16_t* words, int size);

    uint16_t* m_floor = nullptr;    // kMinWords, for the ring's life
    uint16_t* m_measure = nullptr;  // a measurement's, between Make and GiveBack
    uint16_t* m_words = nullptr;    // the storage in use: m_floor or m_measure
    int m_size = kMinWords;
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
