#pragma once
// The application core of the measurement: commands without a document, update rules, the processing of
// new traces, single traces for the dialogs (single_trace.cpp), marker keys (marker_keys.cpp). The
// document core is in measure_doc.h. The shell's application and document wrap these and add only window
// glue.
//
// Threads: everything here runs on the UI thread except what the worker calls (see measure_worker.h): the
// write-ring drain, the posts, the error flags and the read-only queries of the channels and the slot. Locks, where two are held at once:
// m_pLockStart -> m_pLockDriver -> the link's own. The stop holds none while it waits for the worker.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "acquisition/link/packet_assembler.h"
#include "acquisition/measure_math.h"
#include "model/app_state.h"
#include "platform/ui_post.h"
#include "resources/command_ids.h"  // the measurement commands' ids
#include "resources/string_ids.h"

namespace gpr {

class CDriver;
class CMeasureDoc;
class DataRing;
class MeasureUi;
class MeasureWorker;
class Notifier;
struct RingRecord;

// Posted by the worker when it finds an error flag or ends on an error while measuring; the UI thread
// answers with ProcessNewTraces, which stops the measurement and shows the message.
constexpr uint32_t WM_ACQ_ERROR = WM_GPR_OWN_BASE + 0x207;

// The trigger type of traces taken on the operator's key.
constexpr uint8_t kTrigKey = 0xFF;
inline bool IsKeyTrigger(uint8_t trig) { return trig == kTrigKey; }
// Time or key trigger: bit 7 set.
inline bool IsTimeOrKeyTrigger(uint8_t trig) { return (trig & 0x80) != 0; }

// The update rules of the measurement commands; the application core and the shell's menus both use them.
// Start and Start New: a unit to talk to, nothing running.
constexpr bool CanStartMeasurement(bool connected, bool measuring) { return connected && !measuring; }
constexpr bool CanStopMeasurement(bool connected, bool measuring) { return connected && measuring; }
// TRIGG: a measurement in key mode.
constexpr bool CanTriggerKeyTraces(bool measuring, bool keyMode) { return measuring && keyMode; }

// Budgets of the measurement, injectable so tests need not wait for them.
struct MeasureTimings {
    int emptyPollMs = 7;        // pause while the data ring is empty
    int emptyPolls = 101;       // pauses without data before code 01 (about 0.7 s)
    // Pause after each pass while measuring: the next pass then writes several traces to each file in one
    // call, where a pass per packet would cost a wake-up and a write per file and packet.
    int passPauseMs = 4;
    int64_t maxGapFill = 2000;  // zero traces a gap may take; a longer gap stops the measurement
    int workerJoinMs = 10000;   // the stop's wait for the worker before it abandons it
    int headerUpdateMs = 2000;  // while recording, the ".rad" headers are brought up to date this often
    int fileCheckMs = 1000;     // least time between two checks that the recording files are still on the disk
};

// Adds stored traces to the channels' header counts (m_nLastTrace) under the trace-data lock when it goes
// out of scope, so every way out of a store counts exactly what reached the files.
class TraceCountAdvance {
public:
    explicit TraceCountAdvance(CAppState& state) : m_state(state) {}
    ~TraceCountAdvance();
    TraceCountAdvance(const TraceCountAdvance&) = delete;
    TraceCountAdvance& operator=(const TraceCountAdvance&) = delete;
    void Add(int slot, int channel, int traces) { m_traces[ChannelIndex(slot, channel)] += traces; }

private:
    CAppState& m_state;
    std::array<int, kChannelRecords> m_traces{};
};

// Words of the data ring a measurement with this set-up gets: DataRing::kSecondsHeld of its rate (every
// used channel's trace records and each slot's status records), at least DataRing::kMinWords. Time mode runs
// at the slots' intervals; a wheel may turn as fast as the unit takes traces (1024 a second), and key mode
// takes one set of traces at a time.
int DataRingWords(const CMeasParamSet& ps);

// Stores a sensor record's four values in its slot's sensor file, one line for each trace number from
// first to last. The worker and the key-mode path both store their lines here.
void StoreSensorLines(CAppState& state, int slot, const RingRecord& rec, int32_t first, int32_t last);

class CMeasureApp {
public:
    CMeasureApp(CAppState& state, MeasureUi& ui, UiPost& post, gpr::Notifier& notifier);
    ~CMeasureApp();
    CMeasureApp(const CMeasureApp&) = delete;
    CMeasureApp& operator=(const CMeasureApp&) = delete;

    // ---- commands without a document ----
    // File New, then the new active document's Start; its result (-1 when no document opened).
    int OnMeasureStart();
    // The active document (if any) is stopped and closed, then Start as above.
    void OnMeasureStartNew();

    // ---- update rules ----
    bool OnUpdateMeasureStart() const;
    bool OnUpdateMeasureStartNew() const;
    bool OnUpdateMeasureStop() const;
    bool OnUpdateMeasureTrigg() const;

    // ---- processing of new traces (UI thread) ----
    // With an error flag set: stops the active document's measurement and shows the first set flag's
    // message (once per measurement), false. Else hands the waiting traces to the display stores, true.
    bool ProcessNewTraces();
    // The index of the first set flag of code 01, code 02, code 03, disk full, a channel without a file, a
    // trace gap too long to fill; -1 when none.
    int FirstStopFlag() const;
    // The second half of ProcessNewTraces, once no error flag stops it: every used channel's waiting traces,
    // DC-corrected, into its display store.
    void DrainWriteRings();
    // The same for one channel.
    void DrainWriteRing(int slot, int channel);
    // The handler of WM_NEWTRACE calls this: the next new trace posts again.
    void OnNewTraceHandled() { m_bNewTracePending.store(false); }
    // WM_NEWTRACE, at most one pending.
    void PostNewTrace();
    // WM_ACQ_ERROR, once per measurement.
    void PostAcquisitionError();
    // A new measurement: errors may be posted and shown again.
    void ClearErrorLatches();

    // ---- single traces (dialogs) ----
    void SetSingleTraceMode();
    // One trace of the current slot and channel into dst (capacity samples); nothing while measuring.
    void AcquireSingleTrace(int16_t* dst, int capacity);

    // ---- marker keys ----
    // A marker key released on the keyboard (UI thread) or pressed on the unit (worker): kept, then
    // WM_MARKER_KEY + key - 1 posted. Any thread.
    void QueueMarkerKey(int key);
    // The handler of WM_MARKER_KEY + key - 1: OnMarkerKey, unless a stop has set this key already.
    void OnMarkerKeyMsg(int key);
    // Sets every kept key now. The stop and the main frame's close call it before the measurement ends: a
    // stop handled ahead of the keys' messages would otherwise lose keys pressed while measuring.
    void SetQueuedMarkerKeys();
    // A marker at the current position in every used channel.
    void OnMarkerKey(int key);
    // Whether a marker key (1..9) is active; all are until the marker set is bound.
    std::function<bool(int key)> m_isMarkerKeyActive;

    // ---- helpers shared with the document and the worker ----
    CAppState& State() { return m_state; }
    MeasureUi& Ui() { return m_ui; }
    UiPost& Post() { return m_post; }
    gpr::Notifier& Notifier() { return m_notifier; }
    CDriver* Driver() { return m_state.gpr; }
    // The data ring of the driver's link; tests may point it elsewhere.
    DataRing* Ring();
    void SetRingForTest(DataRing* ring) { m_pRingOverride = ring; }
    bool ChannelUsed(int slot, int channel) const;
    int CurSlot() const;
    int CurChannel() const;
    void SetCurrent(int slot, int channel);
    // The interval of a slot, at least 1.
    int Interval(int slot) const;
    // Samples per trace of a channel as stored: min(header count, 2048); 0 when the header has none.
    int StoredSamples(int slot, int channel);
    // Why a channel cannot record: IDS_CHANNEL_NO_FILE (no ".rd3" open for recording),
    // IDS_CHANNEL_BAD_SAMPLES (the header's count is outside what the unit takes); 0 when it can.
    uint32_t RecordingProblem(int slot, int channel);
    // The message of RecordingProblem, naming the slot and the channel.
    void ShowRecordingProblem(uint32_t id, int slot, int channel);
    // Its text, as shown and logged.
    std::string RecordingProblemText(uint32_t id, int slot, int channel);
    // From the worker: a trace came for a used channel that cannot record. Sets kMeasErrNoFile; the first
    // channel reported is the one the message names.
    void ReportUnrecordedChannel(int slot, int channel, uint32_t id);
    // From the worker: when a used channel's ".rd3" is no longer on the disk (the file or its folder was
    // removed), reports the first such channel as ReportUnrecordedChannel does and returns true: every trace
    // written after that would be lost with the file.
    bool ReportRemovedRecordingFile();
    // Whether that report is what stops the measurement.
    bool RecordingFileRemoved() const {
        return m_state.m_bMeasError[kMeasErrNoFile] && m_nUnrecordedId.load() == IDS_RECORDING_FILE_REMOVED;
    }
    Logger& Log() { return m_state.m_log; }

    // ---- the data ring of a measurement ----
    // Sizes the data ring for the set-up (DataRingWords). False when the memory could not be had: the
    // operator, stderr and the log are told what and how much, and the start must be refused.
    bool MakeDataRing();
    // The measurement's ring is freed (the worker is joined).
    void GiveBackDataRing();

    // ---- lost traces ----
    // From the worker: n traces of a channel never arrived (stored as zero traces in their places).
    void CountLostTraces(int slot, int channel, int64_t n);
    // From the worker: trace number got came where due was, a gap too long to fill; nothing is filled and the
    // measurement stops (kMeasErrPause).
    void ReportTraceGap(int slot, int channel, int32_t due, int32_t got);
    int64_t LostTraces(int slot, int channel) const { return m_lostTraces[ChannelIndex(slot, channel)].load(); }
    // A start: nothing lost yet; the link's counts are taken as the baseline.
    void ResetLostTraces();
    // From the worker: the data packets the link lost (missing, incomplete, dropped on a full data ring)
    // since the start, without taking them.
    uint64_t LinkPacketsLostSinceStart() const;
    // From the worker: a trace was placed after a loss that no later trace showed (a channel's first trace
    // after lost packets that could not all be filled): the traces after it may sit early.
    void NoteTraceMaySitEarly() { m_bMaySitEarly = true; }
    // Every ending of a measurement, with no lock held: what the link lost since the start (by cause), each
    // channel's zero traces and a gap too long to fill go to the log whatever its switch, and to the operator
    // in one box. Each loss is told once: a second call tells only what was lost since the first.
    void ReportLostTraces();
    // From the worker: its writes of one pass took this long (the data ring is not emptied meanwhile).
    void NoteWriteTime(int64_t us);
    // The longest since the start, in milliseconds.
    int64_t LongestWriteMs() const { return m_longestWriteUs.load() / 1000; }
    // The worker ends: the log gets where the stages of the acquisition came closest to losing data (the
    // longest write, the data ring's peak, the capture's longest wait to be read).
    void LogAcquisitionLoad();

    MeasureTimings m_timings;
    // Re-detects the modules and re-reads the calibration; the start calls it with the driver lock held.
    // CheckUnit(State()) unless replaced (tests give a unit that moves the current channel). Returns the
    // first slot that did not answer, -1 when all did.
    std::function<int()> m_checkUnit;

private:
    CAppState& m_state;
    MeasureUi& m_ui;
    UiPost& m_post;
    gpr::Notifier& m_notifier;
    DataRing* m_pRingOverride = nullptr;
    std::atomic<bool> m_bNewTracePending{false};
    std::atomic<bool> m_bErrorPosted{false};
    bool m_bMessageShown[kMeasErrCount] = {};
    // The channel (ChannelIndex) and message of kMeasErrNoFile; -1 / 0 while none was reported.
    std::atomic<int> m_nUnrecordedChannel{-1};
    std::atomic<uint32_t> m_nUnrecordedId{0};
    std::array<std::atomic<int64_t>, kChannelRecords> m_lostTraces{};
    // The gap that stopped the measurement: ChannelIndex and the trace numbers around it; -1 while none.
    std::atomic<int> m_nGapChannel{-1};
    int32_t m_nGapDue = 0, m_nGapGot = 0;
    // The link's counts when the losses were last taken (the start, or the last report).
    LinkLosses m_linkLossesAtStart;
    std::atomic<bool> m_bMaySitEarly{false};
    LinkLosses TakeLinkLosses();
    // Each channel's count, logged and listed ("n in slot A channel 1, ..."), then zeroed.
    std::string TakeChannelLosses();
    // The gap too long to fill, logged and as its message text; empty when there was none.
    std::string TakeTraceGap();
    std::atomic<int64_t> m_longestWriteUs{0};  // raised by the worker only
    std::mutex m_markerKeyMutex;
    std::deque<int> m_queuedMarkerKeys;         // posted, not yet handled
    std::array<int, 9> m_markerKeysSetEarly{};  // set by SetQueuedMarkerKeys before their message came
};

}  // namespace gpr
