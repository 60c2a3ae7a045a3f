#include "acquisition/measure_worker.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <thread>

#include "acquisition/link/data_ring.h"
#include "acquisition/measure_app.h"
#include "acquisition/measure_ui.h"
#include "model/app_state.h"
#include "model/radar_data.h"
#include "platform/clock.h"
#include "platform/notifier.h"

namespace gpr {

namespace {

constexpr const char* kTag = "MeasureThreadProc";
// Records read between two flushes while the ring does not run empty.
constexpr int kPassRecords = 256;

int ClampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// Bits of m_warnedInvalid.
enum : int { kWarnInvalidRecord = 0, kWarnUnknownType = 1 };

}  // namespace

// ---- the worker ----

MeasureWorker::MeasureWorker(CMeasureApp& app, DataRing& ring)
    : m_app(app), m_ring(ring), m_work(kMaxTraceSamples), m_zero(kMaxTraceSamples, 0) {}

MeasureWorker::~MeasureWorker() { End(0); }

bool MeasureWorker::Start() {
    m_done = false;
    return m_thread.Start([this](OwnedThread&) {
        MeasureThreadProc();
        m_app.LogAcquisitionLoad();
        {
            std::lock_guard<std::mutex> lk(m_doneMutex);
            m_done = true;
        }
        m_doneCv.notify_all();
    });
}

bool MeasureWorker::End(int waitMs) {
    if (!m_thread.Joinable()) return true;
    Wake();
    const bool ended = WaitDone(waitMs);
    if (!ended) Abandon();
    Join();
    return ended;
}

bool MeasureWorker::WaitDone(int ms) {
    std::unique_lock<std::mutex> lk(m_doneMutex);
    return m_doneCv.wait_for(lk, std::chrono::milliseconds(ms), [this] { return m_done.load(); });
}

void MeasureWorker::MeasureThreadProc() {
    CAppState& st = m_app.State();
    for (;;) {
        if (Abandoned()) return;
        const bool measuring = st.m_bMeasuring.load();
        const RingResult r = ProcessRingRecords(measuring);
        if (r < 0) {
            if (st.m_bMeasuring.load()) {
                const int flag = r == kRingNoData      ? kMeasErrCode01
                                 : r == kRingShortWrite ? kMeasErrDiskFull
                                                        : kMeasErrCode03;
                st.m_bMeasError[flag] = true;
                st.m_log.Write(kTag, LOG_ERR, "Worker ends: result %d", static_cast<int>(r));
                m_app.PostAcquisitionError();
            }
            return;
        }
        if (r == kRingErrorPosted) return;
        if (!measuring) return;  // drained after the flag was seen clear
        if (RecordingFileRemoved()) {
            m_app.PostAcquisitionError();
            return;
        }
        if (m_app.m_timings.passPauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_app.m_timings.passPauseMs));
    }
}

bool MeasureWorker::RecordingFileRemoved() {
    // One fstat per file and second: a deleted data folder is noticed long before the survey is over.
    const uint32_t now = GetTickCount();
    if (m_filesChecked && TickElapsed(m_lastFileCheck, now) < static_cast<uint32_t>(m_app.m_timings.fileCheckMs))
        return false;
    m_filesChecked = true;
    m_lastFileCheck = now;
    return m_app.ReportRemovedRecordingFile();
}

bool MeasureWorker::FirstTime(uint32_t& mask, int bit) {
    if (mask & (1u << bit)) return false;
    mask |= 1u << bit;
    return true;
}

MeasureWorker::Wait MeasureWorker::WaitForData(bool waitForData) {
    const CAppState& st = m_app.State();
    const MeasureTimings& t = m_app.m_timings;
    for (int polls = 0; !m_ring.has_data(); ++polls) {
        // A cleared flag or an abandon ends the wait: the caller drains once more or ends.
        if (!waitForData || Abandoned() || !st.m_bMeasuring.load()) return Wait::Ended;
        if (polls >= t.emptyPolls) return Wait::NoData;
        // The receive thread's commit ends the wait; the bound keeps the flag checks and the no-data count.
        m_ring.WaitForData(std::chrono::milliseconds(t.emptyPollMs));
    }
    return Wait::Data;
}

MeasureWorker::RingResult MeasureWorker::ProcessRingRecords(bool waitForData) {
    switch (WaitForData(waitForData)) {
        case Wait::Ended: return kRingDrained;
        case Wait::NoData: return kRingNoData;
        case Wait::Data: break;
    }
    const RingResult r = ReadRecords();
    // Every record taken from the ring is on disk before the worker waits or ends.
    const bool flushed = Flush();
    if (r < 0) return r;
    return flushed ? r : kRingShortWrite;
}

MeasureWorker::RingResult MeasureWorker::ReadRecords() {
    CAppState& st = m_app.State();
    for (int sinceFlush = 0;; ++sinceFlush) {
        if (Abandoned()) return kRingDrained;
        // A ring that never runs empty still reaches the disk and the display in bounded steps.
        if (sinceFlush >= kPassRecords) {
            if (!Flush()) return kRingShortWrite;
            sinceFlush = 0;
        }
        RingRecord rec;
        const RecordRead rr = ReadRecord(m_ring, rec);
        if (rr == RecordRead::Empty) return kRingDrained;
        if (rr == RecordRead::Inconsistent) return kRingInconsistent;
        if (rr == RecordRead::Invalid) {
            ++m_recordsRefused;
            if (FirstTime(m_warnedInvalid, kWarnInvalidRecord))
                st.m_log.Write(kTag, LOG_WRN, "Invalid record skipped: len=%d type=0x%02X code=%d", rec.length,
                               rec.type, rec.code);
            m_ring.pop_element();
            continue;
        }
        switch (rec.type) {
            case REC_TRACE:
                if (OnTrace(rec) == Outcome::ShortWrite) return kRingShortWrite;
                break;
            case REC_POSITION: OnPosition(rec); break;
            case REC_PREV_TIME: OnTime(rec); break;
            case REC_WORKLOAD: {
                ScopedLock lock(st.m_pLockCounters);
                st.m_nWorkload[rec.slot] = rec.Word(2);
                break;
            }
            case REC_BATTERY: {
                ScopedLock lock(st.m_pLockCounters);
                st.m_nBattery = rec.Word(2);
                break;
            }
            case REC_EM_SENSOR: OnSensor(rec); break;
            case REC_UNIT_STATUS: OnUnitStatus(rec); break;
            default: break;  // consumed unread
        }
        m_ring.pop_element();
        if (rec.type == REC_TRACE && m_app.FirstStopFlag() >= 0) {
            // The UI thread stops the measurement and tells the operator.
            m_app.PostAcquisitionError();
            return kRingErrorPosted;
        }
    }
}

bool MeasureWorker::Stage(int slot, int channel, const int16_t* samples, int count) {
    CRadarChannelFile& ch = m_app.State().m_radarData.Channel(slot, channel);
    // The write ring keeps at most 499 traces: hand them to the display before one would be dropped.
    if (ch.m_meaBuf.Count() + ch.Staged() >= CMeaBuf::kSlots - 1) {
        if (!Flush()) return false;
        m_app.DrainWriteRing(slot, channel);
    }
    const int32_t r = ch.StageTrace(samples ? samples : m_zero.data(), count);
    if (r >= 0) {
        m_staged |= 1u << ChannelIndex(slot, channel);
        return true;
    }
    // No file or no usable stride: the record goes, the channel's state is untouched.
    if (FirstTime(m_warnedBadSamples, ChannelIndex(slot, channel)))
        m_app.State().m_log.Write(kTag, LOG_WRN, "Trace of slot %d channel %d not stored (%d)", slot, channel, r);
    return true;
}

bool MeasureWorker::Flush() {
    CAppState& st = m_app.State();
    bool ok = true;
    const bool toDisplay = m_app.FirstStopFlag() < 0;
    std::chrono::steady_clock::duration writing{};
    for (uint32_t left = m_staged; left != 0; left &= left - 1) {
        const int idx = __builtin_ctz(left);
        const int s = idx / kChannelCount, c = idx % kChannelCount;
        CRadarChannelFile& ch = st.m_radarData.Channel(s, c);
        {
            TraceCountAdvance counted(st);
            const auto t0 = std::chrono::steady_clock::now();
            const CRadarChannelFile::FlushResult r = ch.FlushStaged();
            writing += std::chrono::steady_clock::now() - t0;
            if (r.failed) ok = false;
            m_tracesStored += static_cast<uint64_t>(r.stored);
            counted.Add(s, c, r.stored);
        }
        if (toDisplay) m_app.DrainWriteRing(s, c);
    }
    m_staged = 0;
    m_app.NoteWriteTime(std::chrono::duration_cast<std::chrono::microseconds>(writing).count());
    if (m_tracesSeen) {
        m_tracesSeen = false;
        m_app.PostNewTrace();
    }
    return ok;
}

MeasureWorker::Outcome MeasureWorker::OnTrace(const RingRecord& rec) {
    CAppState& st = m_app.State();
    const int s = rec.slot, c = rec.channel, idx = ChannelIndex(s, c);
    if (!m_app.ChannelUsed(s, c)) {
        ++m_recordsRefused;
        if (FirstTime(m_warnedUnused, idx))
            st.m_log.Write(kTag, LOG_WRN, "Trace for slot %d channel %d skipped: the channel is not used", s, c);
        return Outcome::Ok;
    }
    // A used channel that cannot record would lose every trace unseen: the measurement stops.
    if (const uint32_t problem = m_app.RecordingProblem(s, c)) {
        ++m_recordsRefused;
        m_app.ReportUnrecordedChannel(s, c, problem);
        return Outcome::Ok;
    }
    const int S = m_app.StoredSamples(s, c);
    const int n = rec.SampleCount();
    if (n != S && FirstTime(m_warnedStride, idx))
        st.m_log.Write(kTag, LOG_WRN, "Slot %d channel %d: records carry %d samples, the file stores %d", s, c, n,
                       S);
    const int32_t T = static_cast<int32_t>(rec.TraceNumber());

    if (st.m_bResyncTrace[idx]) {
        st.m_bResyncTrace[idx] = false;
        if (!st.m_bContinueFile[idx] && FillBeforeFirst(s, c, T, S) == Gap::ShortWrite) return Outcome::ShortWrite;
    } else {
        const Gap gap = FillGap(s, c, T, S);
        if (gap == Gap::ShortWrite) return Outcome::ShortWrite;
        if (gap == Gap::TooLong) return Outcome::Ok;  // the stop flag ends the pass
    }
    st.m_nLastTraceNo[idx] = T;

    if (st.m_bContinueFile[idx]) {
        st.m_bContinueFile[idx] = false;  // the first trace of a continued channel is not stored
    } else {
        // Staging cuts or zero-pads to S; the samples come straight from the ring unless the record wraps.
        const int16_t* samples = rec.SamplesInPlace();
        if (!samples) {
            rec.CopySamples(m_work.data(), kMaxTraceSamples);
            samples = m_work.data();
        }
        if (!Stage(s, c, samples, std::min(n, S))) return Outcome::ShortWrite;
    }

    const int J = m_app.Interval(m_app.CurSlot());
    st.m_nTimePosition = ClampToInt((static_cast<int64_t>(st.m_nTimePosOffset) + T) / J);
    st.m_nPosition = ClampedProduct(T / J, st.m_nWheelSign.load());
    m_tracesSeen = true;  // posted once the pass is on disk
    return Outcome::Ok;
}

MeasureWorker::Gap MeasureWorker::FillGap(int s, int c, int32_t T, int S) {
    CAppState& st = m_app.State();
    const int64_t L = st.m_nLastTraceNo[ChannelIndex(s, c)];
    const int64_t I = m_app.Interval(s);
    if (L + I >= T) return Gap::Filled;
    const int64_t fill = (T - L - 1) / I;  // zero traces at L + I, L + 2I, ... below T
    if (fill > m_app.m_timings.maxGapFill) {
        // Storing this trace unfilled would shift it and every later one: the measurement stops here, with
        // nothing filled, so nothing is counted as zero traces in the files.
        st.m_log.Write(kTag, LOG_ERR, "Slot %d channel %d: trace %d where %lld was due, gap of %lld too long to fill",
                       s, c, T, static_cast<long long>(L + I), static_cast<long long>(fill));
        m_app.ReportTraceGap(s, c, ClampToInt(L + I), T);
        return Gap::TooLong;
    }
    m_app.CountLostTraces(s, c, fill);
    st.m_log.Write(kTag, LOG_WRN, "Slot %d channel %d: %lld traces lost before trace %d, stored as zero traces", s,
                   c, static_cast<long long>(fill), T);
    for (int64_t k = 0; k < fill; ++k)
        if (!Stage(s, c, nullptr, S)) return Gap::ShortWrite;
    return Gap::Filled;
}

MeasureWorker::Gap MeasureWorker::FillBeforeFirst(int s, int c, int32_t T, int S) {
    // The first trace after a start is taken as it comes: the unit's count need not begin at 0. Only when
    // the link lost packets before it are the traces up to it filled and counted, at most one for each lost
    // packet; a first trace that may still sit early is told with the losses.
    const uint64_t lost = m_app.LinkPacketsLostSinceStart();
    if (lost == 0) return Gap::Filled;
    const int64_t due = std::max<int64_t>(0, T) / m_app.Interval(s);
    const int64_t fill = std::min<int64_t>({due, static_cast<int64_t>(std::min<uint64_t>(lost, INT64_MAX)),
                                            static_cast<int64_t>(m_app.m_timings.maxGapFill)});
    if (fill < due) m_app.NoteTraceMaySitEarly();
    if (fill <= 0) return Gap::Filled;
    m_app.CountLostTraces(s, c, fill);
    m_app.State().m_log.Write(kTag, LOG_WRN,
                              "Slot %d channel %d: %lld traces lost before the first trace %d, stored as zero traces",
                              s, c, static_cast<long long>(fill), T);
    for (int64_t k = 0; k < fill; ++k)
        if (!Stage(s, c, nullptr, S)) return Gap::ShortWrite;
    return Gap::Filled;
}

void MeasureWorker::OnPosition(const RingRecord& rec) {
    CAppState& st = m_app.State();
    const int32_t P = static_cast<int32_t>(rec.U32(2));
    {
        ScopedLock lock(st.m_pLockPosition);
        st.m_nPosition = P / m_app.Interval(m_app.CurSlot());
    }
    m_app.Post().Post(WM_POSITION, 0, 0);
}

void MeasureWorker::OnTime(const RingRecord& rec) {
    CAppState& st = m_app.State();
    const int32_t V = static_cast<int32_t>(rec.U32(2));
    {
        ScopedLock lock(st.m_pLockPosition);
        st.m_nTimePosition =
            ClampToInt((static_cast<int64_t>(st.m_nTimePosOffset) + V) / m_app.Interval(m_app.CurSlot()));
    }
    m_app.Post().Post(WM_POSITION, 0, 0);
}

void MeasureWorker::OnSensor(const RingRecord& rec) {
    CAppState& st = m_app.State();
    const int s = rec.slot;
    if (rec.channel != 0 || !m_app.ChannelUsed(s, 0)) return;
    const CMeasParam* p0 = st.m_measParams.ParamAt(s, 0);
    if (!p0 || !p0->m_bEmSensor) return;
    // The line belongs to the channel's latest trace, written or still staged.
    const CRadarChannelFile& ch = st.m_radarData.Channel(s, 0);
    int32_t t;
    {
        ScopedLock lock(st.m_pLockTraceData);
        t = ch.m_nLastTrace;
    }
    t += ch.Staged();
    const int idx = ChannelIndex(s, 0);
    const int32_t k = st.m_nLastEmTraceNo[idx];
    // With missed traces kept, the traces since the last line get this line too.
    const bool fill = st.m_measParams.m_nMissedTraceMode && static_cast<int64_t>(k) + 1 < t;
    StoreSensorLines(st, s, rec, fill ? k + 1 : t, t);
    st.m_nLastEmTraceNo[idx] = t;
}

void MeasureWorker::OnUnitStatus(const RingRecord& rec) {
    CAppState& st = m_app.State();
    ScopedLock lock(st.m_pLockKeyLatch);
    if (rec.Word(2) & 8) {
        if (!st.m_bUnitKeyLatch.load()) {
            m_app.QueueMarkerKey(1);
            st.m_bUnitKeyLatch = true;
        }
    } else {
        st.m_bUnitKeyLatch = false;
    }
}

}  // namespace gpr
