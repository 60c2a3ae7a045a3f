#pragma once
// The acquisition worker: one thread per streaming measurement that turns the records of the data ring
// into stored traces, positions, counters, sensor lines and marker keys.
//
// Lifetime: the document starts it after the unit accepted the start command and joins it in the stop.
// It ends (a) after the measuring flag was seen clear and the ring was drained empty, so the last packet,
// which the stop command's answer commits, is stored; (b) when the stop abandons it (between two records);
// (c) on an error, after posting WM_ACQ_ERROR once. It never stops the measurement itself.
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
    void Wake() { m_thread.Wake(); }
    // Waits up to ms for the thread body to end; true when it ended.
    bool WaitDone(int ms);
    // Asks the thread to end between two records.
    void Abandon() { m_thread.RequestStop(); }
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
    void OnPosition(const RingRecord& rec);
    void OnTime(const RingRecord& rec);
    void OnSensor(const RingRecord& rec);
    void OnUnitStatus(const RingRecord& rec);
    // Stores one trace (zero trace when samples is null); false on a short write.
    bool Store(int slot, int channel, const int16_t* samples, int count, int& written);
    bool Abandoned() const { return m_thread.StopRequested(); }
    static bool FirstTime(uint32_t& mask, int bit);

    CMeasureApp& m_app;
    DataRing& m_ring;
    OwnedThread m_thread;
    std::mutex m_doneMutex;
    std::condition_variable m_doneCv;
    std::atomic<bool> m_done{false};

    std::vector<int16_t> m_work;  // one trace, 2048 samples
    std::vector<int16_t> m_zero;  // one zero trace
    // Warnings given once: bit = channel index (16) or record kind.
    uint32_t m_warnedUnused = 0, m_warnedStride = 0, m_warnedBadSamples = 0, m_warnedGap = 0,
             m_warnedInvalid = 0;
    uint64_t m_tracesStored = 0;
    uint64_t m_recordsRefused = 0;
};

}  // namespace gpr
