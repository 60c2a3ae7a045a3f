/*
 * Takes traces on request on the UI thread, apart from the streaming worker. AcquireSingleTrace
 * sets the unit up for one trace under the driver lock, requests it and reads the ring until the
 * requested channel's trace comes, copying its samples to the caller. TriggerSingleTrace, for key
 * triggering, has KeyTraceRequest request one trace from each used channel of each slot. Take
 * keeps the driver lock while ConsumeRecords stores traces and sensor lines until the ring is
 * empty. Once every channel has been taken, the position counters advance and the new-trace and
 * position messages are posted. Failures are only recorded as flags in the state's measurement
 * error array.
 */
#include "acquisition/single_trace.h"

#include <algorithm>

#include "acquisition/link/data_ring.h"
#include "acquisition/link/driver.h"
#include "acquisition/link/ring_record.h"
#include "acquisition/measure_app.h"
#include "acquisition/measure_doc.h"
#include "acquisition/measure_ui.h"
#include "model/radar_data.h"

namespace gpr {

// Puts the unit in single-trace mode for the current slot and channel: sensor and autostack off,
// trace interval 1, direction 1, master wheel counter reset with its input on, the channel's ramp
// and the beeper setting. Does nothing when there is no driver.
void CMeasureApp::SetSingleTraceMode() {
    CDriver* drv = Driver();
    if (!drv) return;
    const CMeasParam& rec = *m_state.m_measParams.ParamAt(CurSlot(), CurChannel());
    ScopedLock lock(m_state.m_pLockDriver);
    drv->EmSensor(0);
    drv->SetAutostack(0);
    drv->SetTraceInterval(CurSlot(), 1);
    drv->SetDirection(1);
    drv->ResetWheelCounter(kMasterWheel);
    drv->WheelInputOn(kMasterWheel);
    drv->SetRamp(rec.m_nRampIndex);
    drv->SetBeeper(m_state.m_measParams.m_bBeeper ? 1 : 0);
}

// dst is written only when the wanted trace arrives, and then with at most capacity samples. On no
// driver or ring, a failed request, or a ring that runs empty or inconsistent first, it is left as
// it was.
void CMeasureApp::AcquireSingleTrace(int16_t* dst, int capacity) {
    // The dialogs' previews would empty the data ring under a running worker.
    if (m_state.m_bMeasuring) return;
    CDriver* drv = Driver();
    DataRing* ring = Ring();
    if (!drv || !ring) return;
    const int slot = CurSlot(), channel = CurChannel();
    const CMeasParam& rec = *m_state.m_measParams.ParamAt(slot, channel);
    // The unit cannot deliver more than a trace record holds.
    const int samples = std::min<int>(rec.m_nSamples, kMaxTraceSamples);

    ScopedLock lock(m_state.m_pLockDriver);
    SetSingleTraceMode();
    const bool autostack = m_state.m_measParams.m_bAutostack;
    // Stack count: 2 with autostack, else the channel's count when it lies in 1..16, else 16. For
    // example, 8 gives 8, while 0 or 40 give 16.
    drv->SetStacks(autostack ? 2 : (rec.m_nStacks >= 1 && rec.m_nStacks <= 16 ? rec.m_nStacks : 16));
    drv->SetSamples(samples);
    drv->SetFreqSteps(rec.m_nFreqSteps);
    drv->SetSignalPosition(rec.m_nSignalPos, rec.m_nSignalPos);
    // A nonzero result is a failed request: kMeasErrCode02 is set and nothing is read.
    if (drv->RequestTrace(kTraceRequestPolls, slot, channel) != 0) {
        m_state.m_bMeasError[kMeasErrCode02] = true;
        return;
    }
    // The first trace of the requested channel; whatever comes before it is consumed.
    for (;;) {
        RingRecord r;
        const RecordRead rr = ReadRecord(*ring, r, &m_state.m_log);
        // Both end the search without a trace; an inconsistent record is not popped.
        if (rr == RecordRead::Empty || rr == RecordRead::Inconsistent) return;
        const bool wanted =
            rr == RecordRead::Record && r.type == REC_TRACE && r.slot == slot && r.channel == channel;
        // Only the wanted trace is copied, and only when dst can take samples. Every other record
        // (another channel or kind, or a read that is not Record) is popped and skipped.
        if (wanted && dst && capacity > 0) r.CopySamples(dst, capacity);
        ring->pop_element();
        if (wanted) return;
    }
}

namespace {

// The errors that make a key-triggered set of traces a failure.
bool KeyTraceFailed(const CAppState& st) {
    return st.m_bMeasError[kMeasErrCode01] || st.m_bMeasError[kMeasErrCode03] || st.m_bMeasError[kMeasErrConsume];
}

}  // namespace

// The error flags are not cleared here, so a flag left by an earlier call still makes the result
// false. Without key triggering, a driver or a ring, no trace is taken and only that check is
// returned.
bool CMeasureDoc::TriggerSingleTrace() {
    CAppState& st = m_app.State();
    CDriver* drv = m_app.Driver();
    DataRing* ring = m_app.Ring();
    if (st.m_measParams.m_nTrigType != kTrigKey || !drv || !ring) return !KeyTraceFailed(st);

    WaitCursor wait(m_app.Ui());
    for (int s = 0; s < kSlotCount; ++s)
        for (int c = 0; c < kChannelCount; ++c)
            if (m_app.ChannelUsed(s, c)) KeyTraceRequest(m_app).Take(*drv, *ring, s, c);
    m_app.ProcessNewTraces();
    // The position counters advance once per key press, however many channels were taken.
    ++st.m_nTimePosition;
    ++st.m_nPosition;
    m_app.PostNewTrace();
    m_app.Post().Post(WM_POSITION, 0, 0);
    return !KeyTraceFailed(st);
}

void KeyTraceRequest::Take(CDriver& drv, DataRing& ring, int slot, int channel) {
    CAppState& st = m_app.State();
    ScopedLock lock(st.m_pLockDriver);
    // A failed request sets kMeasErrCode01 and skips only this channel; the loop in
    // TriggerSingleTrace goes on with the next.
    if (drv.RequestTrace(kTraceRequestPolls, slot, channel) != 0) {
        st.m_bMeasError[kMeasErrCode01] = true;
        return;
    }
    // Counted once the answer is consumed, so sensor lines read among the traces number as before them.
    TraceCountAdvance stored(st);
    ConsumeRecords(ring, stored);
}

void KeyTraceRequest::ConsumeRecords(DataRing& ring, TraceCountAdvance& stored) {
    CAppState& st = m_app.State();
    for (;;) {
        RingRecord r;
        const RecordRead rr = ReadRecord(ring, r, &st.m_log);
        // An empty ring is the normal end of the answer.
        if (rr == RecordRead::Empty) return;
        if (rr == RecordRead::Inconsistent) {
            st.m_bMeasError[kMeasErrCode03] = true;
            return;
        }
        // Only trace and EM-sensor records are stored; any other record is popped unstored.
        if (rr == RecordRead::Record && r.type == REC_TRACE) StoreTrace(r, stored);
        if (rr == RecordRead::Record && r.type == REC_EM_SENSOR) StoreSensor(r);
        // A pop that returns 0 counts as a failed consume: the flag is set and reading stops.
        if (ring.pop_element() == 0) {
            st.m_bMeasError[kMeasErrConsume] = true;
            return;
        }
    }
}

void KeyTraceRequest::StoreTrace(const RingRecord& r, TraceCountAdvance& stored) {
    CAppState& st = m_app.State();
    CRadarChannelFile& ch = st.m_radarData.Channel(r.slot, r.channel);
    const int S = m_app.StoredSamples(r.slot, r.channel);
    // The trace is logged and dropped, but ConsumeRecords still pops it.
    if (!m_app.ChannelUsed(r.slot, r.channel) || !ch.IsRecording() || S <= 0) {
        st.m_log.Write("CDK_RX5Doc::TriggerSingleTrace", LOG_WRN,
                       "Trace for slot %d channel %d skipped: the channel records nothing", r.slot, r.channel);
        return;
    }
    int16_t work[kMaxTraceSamples];
    // Samples are copied up to S and the rest zero-filled, so every appended trace has exactly S
    // samples. With S 512 and 400 delivered, 112 zeros follow.
    const int n = r.CopySamples(work, S);
    std::fill(work + n, work + S, int16_t{0});
    const int32_t res = ch.AppendTrace(work, S);
    // Only a non-negative append is counted. kAppendWriteFailed sets the disk-full flag; any other
    // negative result is neither counted nor flagged.
    if (res >= 0)
        stored.Add(r.slot, r.channel, 1);
    else if (res == kAppendWriteFailed)
        st.m_bMeasError[kMeasErrDiskFull] = true;
}

void KeyTraceRequest::StoreSensor(const RingRecord& r) {
    CAppState& st = m_app.State();
    const int sl = r.slot;
    const CMeasParam* p0 = st.m_measParams.ParamAt(sl, 0);
    // Sensor lines are kept only when channel 0's parameters of the record's slot enable the EM
    // sensor.
    if (!p0 || !p0->m_bEmSensor) return;
    // Numbered by the trace it comes with: channel 1's when channel 0 is not used.
    const int numbered = m_app.ChannelUsed(sl, 0) ? r.channel : 1;
    const CRadarChannelFile& ch = st.m_radarData.Channel(sl, numbered);
    // The line number is the channel's buffered trace count plus m_nLastTrace. With 10 buffered
    // and 200 as the last trace, it is 210, used as both bounds.
    const int32_t number = ch.m_meaBuf.Count() + ch.m_nLastTrace;
    StoreSensorLines(st, sl, r, number, number);
}

}  // namespace gpr
