#pragma once
// Display store of one slot and channel: the last traces received, keyed by their absolute file trace
// number. Outside a measurement a trace outside the window reloads a window around it from the channel's
// ".rd3" file. A trace the store does not hold reads as zeros, never as another trace.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "model/trace.h"

namespace gpr {

class CRadarChannelFile;
struct RadarDataContext;

class CTraceRing {
public:
    static constexpr int kDefaultCapacity = 2000;

    explicit CTraceRing(int capacity = kDefaultCapacity);
    ~CTraceRing();
    CTraceRing(const CTraceRing&) = delete;
    CTraceRing& operator=(const CTraceRing&) = delete;

    // The channel whose file reloads read, and the context that tells whether a measurement runs.
    void Attach(CRadarChannelFile* source, const RadarDataContext* ctx);

    // Zeroes every slot in place and forgets the numbering.
    void Allocate();
    // Backs every slot with memory now (the store must be empty, as after Allocate). A channel about to
    // record calls it: otherwise each of its first traces pays a page fault on the acquisition worker.
    void Populate();
    // Stores trace traceNo as the newest trace: skipped numbers read as zeros, a jump of a whole capacity
    // re-seats the store. Returns the samples copied (at most kMaxTraceSamples), or -1 when traceNo is negative or
    // not above the newest trace held.
    int Push(int32_t traceNo, const int16_t* samples, int count);
    int Push(int32_t traceNo, const CSTrace& trace) { return Push(traceNo, trace.m_pSamples, trace.m_nCount); }
    // The same without the copy: returns the slot of traceNo with samples from count (clamped to
    // 0..kMaxTraceSamples) on zeroed, for the caller to fill the first count; nullptr where Push returns -1.
    int16_t* PushSlot(int32_t traceNo, int count);
    // The kMaxTraceSamples samples of trace n. Valid while the trace-data lock is held and until the next
    // Push, Reload or Allocate.
    const int16_t* GetTrace(int32_t n);
    // Refills the store with up to a capacity of traces around n from the channel's file. Short reads
    // leave zeros and post IDS_DATA_FILE_READ_ERROR once.
    void Reload(int32_t n);

    bool Holds(int32_t n) const { return m_nWriteSlot >= 0 && n >= m_nFirstTrace && n <= m_nLastTrace; }

    int32_t m_nCapacity;
    int32_t m_nWriteSlot = -1;  // slot of m_nLastTrace; -1 when empty
    int32_t m_nFirstTrace = 0;
    int32_t m_nLastTrace = -1;

    // The kMaxTraceSamples samples of a slot.
    int16_t* SlotSamples(int slot) { return m_pBlock + static_cast<size_t>(slot) * kMaxTraceSamples; }

private:
    // Moves the newest position to traceNo and returns its slot (zeroing skipped slots).
    int16_t* Advance(int32_t traceNo);
    int SlotOf(int32_t n) const;
    void ZeroSlot(int slot);

    // m_nCapacity slots of kMaxTraceSamples samples in one block, allocated once. Pages never written cost no memory.
    int16_t* m_pBlock = nullptr;
    size_t m_nBlockBytes = 0;
    int32_t m_nUsedSlots = 0;  // slots written since the block was last zeroed
    // Per slot: samples from here on are zero. Zeroing only what a slot held keeps the write of a short
    // trace from touching the rest of its 2048 samples.
    std::unique_ptr<uint16_t[]> m_pFilled;

    CRadarChannelFile* m_pSource = nullptr;
    const RadarDataContext* m_pCtx = nullptr;
};

}  // namespace gpr
