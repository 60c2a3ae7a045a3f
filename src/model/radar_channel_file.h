#pragma once
// One slot and channel of the radar data store: its header, display store, write ring and ".rd3" file.
#include <cstdint>
#include <memory>
#include <string>

#include "model/rad_header.h"
#include "model/trace.h"
#include "model/trace_ring.h"
#include "platform/critical_section.h"
#include "platform/sample_file.h"

namespace gpr {

// Failures of AppendTrace (a stored trace gives its file trace number, 0 or more).
enum AppendResult : int32_t {
    kAppendNoFile = -1,      // no ".rd3" open for recording
    kAppendBadSamples = -2,  // the header's sample count is outside 1..kMaxTraceSamples
    kAppendWriteFailed = -3, // short write (disk full): the file is cut back to its whole traces
    kAppendFileFull = -4,    // the trace number would pass the 32-bit range
    kAppendBatchFull = -5,   // StageTrace: as many traces are staged as the write ring holds
};

class CRadarChannelFile : public CRadHeader {
public:
    explicit CRadarChannelFile(int displayCapacity = CTraceRing::kDefaultCapacity);
    CRadarChannelFile(const CRadarChannelFile&) = delete;
    CRadarChannelFile& operator=(const CRadarChannelFile&) = delete;

    // Which record this is and the context it works in (set by the store).
    void Attach(int slot, int channel, const RadarDataContext* ctx);

    // New recording file at m_strRd3Path (a file the record still holds is closed first): 0, or 5.
    int Create();
    // Header and samples of a stored channel: 0, 5 (no usable sample count, or no file), 3 (empty file).
    int OpenRead();
    // Trace i into the trace: min(S, the trace's count) samples, the rest of the trace zeroed. 0 when the
    // whole trace was read; 1 after a short read (what was not read is zero).
    int ReadTrace(int32_t i, CSTrace& trace) const { return ReadTrace(i, trace.m_pSamples, trace.m_nCount); }
    int ReadTrace(int32_t i, int16_t* samples, int capacity) const;
    // Empties the display store and closes the file when one is open; always empties the write ring.
    void Close();

    // Stores one trace: exactly S = m_nSamples samples (cut, or padded with zeros) go into the write ring
    // and at the end of the file's whole traces. Takes the data-file lock. Returns the file trace number
    // (0 or more) or an AppendResult. After a short write the file is cut back to its whole traces and
    // nothing is added to the write ring.
    int32_t AppendTrace(const int16_t* samples, int count);

    // The same in batches: StageTrace prepares one trace in the write ring's next free slot and returns the
    // file trace number it will get (or an AppendResult); FlushStaged writes every staged trace with one
    // positioned write and only then adds them to the write ring, so the ring and the file never hold a
    // trace the other lacks. A short write keeps the whole traces that reached the disk, cuts the file back
    // to them and drops the rest of the batch. Once as many traces are staged as the write ring holds,
    // StageTrace refuses (kAppendBatchFull): the caller flushes first.
    int32_t StageTrace(const int16_t* samples, int count);
    struct FlushResult {
        int stored = 0;       // traces added to the file and the write ring
        bool failed = false;  // the write was short (disk full)
    };
    FlushResult FlushStaged();
    int Staged() const { return m_nStaged; }

    bool IsOpen() const { return m_file.IsOpen(); }
    bool IsRecording() const { return m_file.IsOpen() && m_bRecording; }
    // Byte offset at which the next trace is written.
    int64_t NextOffset() const { return m_nNextOffset; }

    std::unique_ptr<CTraceRing> m_pRing;
    CMeaBuf m_meaBuf;
    SampleFile m_file;  // its descriptor is the record's m_fd (-1: no file)
    std::string m_strRd3Path;
    std::string m_strRd3Name;

    int m_nSlot = 0;
    int m_nChannel = 0;

private:
    // The store's data-file lock, or one of the class's own for an object used without a store (tests, tools).
    CCriticalSection* DataFileLock() const;
    int64_t m_nNextOffset = 0;
    int m_nStaged = 0;  // traces in the write ring's slots from m_nWrite on, not yet written
    bool m_bRecording = false;  // open by Create, not by OpenRead
    const RadarDataContext* m_pCtx = nullptr;
};

}  // namespace gpr
