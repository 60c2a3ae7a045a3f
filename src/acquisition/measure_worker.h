#pragma once
// The acquisition worker: one thread per streaming measurement that turns the records of the data ring
// into stored traces, positions, counters, sensor lines and marker keys.
//
// Lifetime: the document starts it after the unit accepted the start command and joins it in the stop.
// It ends (a) after the measuring flag was seen clear and the ring was drained empty, so the last packet,
// which the stop command's answer commits, is stored; (b) when the stop abandons it (between two records);
// (c) on an error, after posting WM_ACQ_ERROR once. It never stops the measurement itself.
//
// Writes: the traces of one pass (the records up to an empty ring, at most 256 of them) are staged per
// channel and written with one positioned write per channel at the pass end, before any wait or end; only
// channels that got traces are touched. The empty-ring wait sleeps on the ring, which the receive thread
// signals at each commit.
//
// Locks: one application lock at a time (data file, trace data, position, counters, sensor, key latch),
// never the driver lock.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "acquisition/link/ring_record.h"
#include "platform/owned_thread.h"

namespace gpr {

class CMeasureApp;
class DataRing;

class MeasureWorker {
public:
    MeasureWorker(CMeasureApp& app, DataRing& ring);
    ~MeasureWorker();
    MeasureWorker(const MeasureWorker&) = delete;
    MeasureWorker& operator=(const MeasureWorker&) = delete;

    // Starts MeasureThreadProc on its own thread.
    bool Start();
    // Wakes the empty-ring wait (the measuring flag was cleared).
    void Wake() { m_ring.WakeWaiter(); }
    // Waits up to ms for the thread body to end; true when it ended.
    bool WaitDone(int ms);
    // Asks the thread to end between two records.
    void Abandon() {
        m_thread.RequestStop();
        m_ring.WakeWaiter();
    }
    void Join() { m_thread.Join(); }
    // The one way the thread is ended: wakes it, waits up to waitMs for it to drain the ring and end, else
    // abandons it, then joins. False when it had to be abandoned.
    bool End(int waitMs);
    bool Joinable() const { return m_thread.Joinable(); }
    bool Done() const { return m_done.load(); }

    // The thread body: ProcessRingRecords while measuring, then one drain after the flag is seen clear.
    void MeasureThreadProc();
    // What ProcessRingRecords found; the values are those the logs have always shown.
    enum RingResult : int {
        kRingDrained = 1,        // the ring was drained (or the wait ended by a stop)
        kRingErrorPosted = 0,    // an error flag is set, WM_ACQ_ERROR posted
        kRingNoData = -1,        // no data within the wait
        kRingShortWrite = -2,    // a ".rd3" append was short
        kRingInconsistent = -5,  // the ring is inconsistent
    };
    // Stores the ring's records until it is empty. With waitForData false an empty ring is drained at once.
    RingResult ProcessRingRecords(bool waitForData = true);

    // Counts for tests and the benchmark.
    uint64_t TracesStored() const { return m_tracesStored; }
    uint64_t RecordsRefused() const { return m_recordsRefused; }

private:
    // Waits while the ring is empty, until data comes, the wait is ended or the budget is spent.
    enum class Wait { Data, Ended, NoData };
    Wait WaitForData(bool waitForData);
    enum class Outcome { Ok, ShortWrite };
    Outcome OnTrace(const RingRecord& rec);
    // Zero traces for the trace numbers a channel missed before trace T (S samples each), counted as lost.
    // A gap longer than the fill limit is not filled: it stops the measurement, so no later trace is
    // stored out of its place.
    enum class Gap { Filled, TooLong, ShortWrite };
    Gap FillGap(int slot, int channel, int32_t T, int S);
    Gap FillBeforeFirst(int slot, int channel, int32_t T, int S);
    void OnPosition(const RingRecord& rec);
    void OnTime(const RingRecord& rec);
    void OnSensor(const RingRecord& rec);
    void OnUnitStatus(const RingRecord& rec);
    // Reads records until the ring is empty, flushing every kPassRecords; same results as ProcessRingRecords.
    RingResult ReadRecords();
    // Stages one trace (zero trace when samples is null) for the pass's write; false when a flush it needed
    // was short.
    bool Stage(int slot, int channel, const int16_t* samples, int count);
    // Writes the staged traces of every channel that has some (one write each), counts them in the
    // headers' trace count, hands them to the display and posts WM_NEWTRACE; false after a short write.
    bool Flush();
    bool Abandoned() const { return m_thread.StopRequested(); }
    // At most once per fileCheckMs: whether a recording file left the disk (reported to the application).
    bool RecordingFileRemoved();
    static bool FirstTime(uint32_t& mask, int bit);

    CMeasureApp& m_app;
    DataRing& m_ring;
    OwnedThread m_thread;
    std::mutex m_doneMutex;
    std::condition_variable m_doneCv;
    std::atomic<bool> m_done{false};

    std::vector<int16_t> m_work;  // one trace, kMaxTraceSamples samples
    std::vector<int16_t> m_zero;  // one zero trace
    // Warnings given once: bit = channel index (16) or record kind.
    uint32_t m_warnedUnused = 0, m_warnedStride = 0, m_warnedBadSamples = 0, m_warnedInvalid = 0;
    uint32_t m_staged = 0;      // bit = channel index: channels with staged traces
    bool m_tracesSeen = false;  // a trace record was handled since the last post
    bool m_filesChecked = false;     // RecordingFileRemoved looked at the files at m_lastFileCheck
    uint32_t m_lastFileCheck = 0;    // tick
    uint64_t m_tracesStored = 0;
    uint64_t m_recordsRefused = 0;
};

}  // namespace gpr
