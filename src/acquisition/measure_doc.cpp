#include "acquisition/measure_doc.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "acquisition/link/driver.h"
#include "acquisition/measure_ui.h"
#include "acquisition/measure_worker.h"
#include "model/radar_data.h"
#include "model/recording_marker.h"
#include "platform/notifier.h"
#include "platform/text_file.h"
#include "resources/string_table.h"

namespace gpr {

namespace {

constexpr const char* kStartTag = "CDK_RX5Doc::StartMeasurement";

// Puts the remembered slot and channel back on every way out of the start sequence.
class CurrentChannelKeeper {
public:
    explicit CurrentChannelKeeper(CMeasureApp& app) : m_app(app), m_slot(app.CurSlot()), m_ch(app.CurChannel()) {}
    ~CurrentChannelKeeper() { m_app.SetCurrent(m_slot, m_ch); }
    CurrentChannelKeeper(const CurrentChannelKeeper&) = delete;
    CurrentChannelKeeper& operator=(const CurrentChannelKeeper&) = delete;

private:
    CMeasureApp& m_app;
    int m_slot, m_ch;
};

}  // namespace

// ---- document core: commands ----

CMeasureDoc::CMeasureDoc(CMeasureApp& app) : m_app(app), m_headerUpdater(app.State().m_radarData) {}

CMeasureDoc::~CMeasureDoc() {
    JoinWorker();
    m_headerUpdater.Stop();
}

bool CMeasureDoc::WorkerRunning() const { return m_pMeasureThread && !m_pMeasureThread->Done(); }

CMeasureDoc::StartResult CMeasureDoc::OnMeasureStart() {
    CAppState& st = m_app.State();
    if (st.m_bViewOnly) {
        m_app.Notifier().ShowId(IDS_VIEW_ONLY);
        return kStartStoredFile;
    }
    // Before the headers are written: they, the positions and the axes take the interval from the records.
    KeepIntervalsInWholeTicks();
    CRadarData& data = st.m_radarData;
    if (data.Channel(m_app.CurSlot(), m_app.CurChannel()).m_nLastTrace <= 0) {
        // A new measurement: flags left by an earlier continued one would drop first traces.
        std::fill(std::begin(st.m_bContinueFile), std::end(st.m_bContinueFile), false);
        if (data.StartRecording() != 0) {
            // The store told the reason with the file's name; "disk is full" only when it is.
            if (data.m_nStartError == ENOSPC || data.m_nStartError == EDQUOT)
                m_app.Notifier().ShowId(IDS_FILE_OPEN_ERROR);
            return kStartNoFiles;
        }
        if (data.WriteRadHeaders() != 0) {
            m_app.Notifier().ShowIdText(IDS_HEADER_WRITE_ERROR, data.m_strHeaderFailure);
            return kStartNoHeaders;
        }
    } else {
        std::fill(std::begin(st.m_bContinueFile), std::end(st.m_bContinueFile), true);
    }
    return StartMeasurement();
}

void CMeasureDoc::OnMeasureStop() {
    StopMeasurement();
    m_app.Ui().RefreshViews(0);
}

void CMeasureDoc::OnMeasureTrigg() {
    if (m_app.State().m_measParams.m_nTrigType != kTrigKey) return;
    if (!TriggerSingleTrace()) {
        m_app.Ui().Beep(300, 200);
        m_app.Notifier().ShowText("TRIGG can't return data!", "Error", Buttons::Ok, Icon::Error);
    }
    SleepMs(100);
}

// ---- the start sequence ----

void CMeasureDoc::KeepIntervalsInWholeTicks() {
    CAppState& st = m_app.State();
    CMeasParamSet& ps = st.m_measParams;
    // In key mode traces come on the operator's key: the interval is a distance per press, not a time base.
    if (IsKeyTrigger(ps.m_nTrigType)) return;
    const bool time = IsTimeOrKeyTrigger(ps.m_nTrigType);
    const double wheelCal = ps.WheelCalibration(ps.m_nTrigType);
    for (int s = 0; s < kSlotCount; ++s) {
        if (!m_app.ChannelUsed(s, 0) && !m_app.ChannelUsed(s, 1)) continue;
        // The slot runs channel 0's interval; both records, hence both headers, state it.
        const CMeasParam& p0 = ps.m_param[s][0];
        const double kept = time ? TimeIntervalAsProgrammed(p0.m_dTimeInterval)
                                 : DistanceIntervalAsProgrammed(p0.m_dDistInterval, wheelCal);
        for (CMeasParam& p : ps.m_param[s]) {
            double& interval = time ? p.m_dTimeInterval : p.m_dDistInterval;
            if (interval == kept) continue;
            st.m_log.Write(kStartTag, LOG_INF, "Slot %c: interval %f kept as the unit runs it, %f", 'A' + s, interval,
                           kept);
            interval = kept;
        }
    }
}

CMeasureDoc::StartResult CMeasureDoc::StartMeasurement() {
    WaitCursor wait(m_app.Ui());
    const StartResult r = RunStartSequence();
    if (r == kStarted && m_app.State().m_bMeasuring && !m_headerUpdater.Running()) GuardRecording();
    return r;
}

void CMeasureDoc::GuardRecording() {
    CAppState& st = m_app.State();
    // Without its record a crash would leave the headers behind their files until someone noticed.
    // A record of its own per recording: another copy of the program, or an earlier recording of this one
    // whose headers still wait for their repair, keeps its record.
    if (!m_record.Write(st.m_strAppDataDir, st.m_radarData)) {
        // The recording goes on; the operator knows it is not protected, and why.
        const std::string reason = st.m_strAppDataDir.empty() ? std::string("no application-data folder")
                                                              : std::string(std::strerror(m_record.Error()));
        const std::string text =
            CFormat(LoadStringText(IDS_RECORD_NOT_WRITTEN).c_str(), st.m_strAppDataDir.c_str(), reason.c_str());
        st.m_log.WriteAlways(kStartTag, LOG_WRN, "%s", text.c_str());
        m_app.Notifier().ShowIdText(IDS_RECORD_NOT_WRITTEN, text, Buttons::Ok, Icon::Warning);
    }
    // The record follows its set's folder, should the operator rename it while recording.
    m_headerUpdater.Start(m_app.m_timings.headerUpdateMs, [this] {
        if (!m_record.Follow())
            m_app.State().m_log.Write(kStartTag, LOG_WRN, "The record could not follow the renamed data folder: %s",
                                      std::strerror(m_record.Error()));
    });
}

CMeasureDoc::StartResult CMeasureDoc::RunStartSequence() {
    CAppState& st = m_app.State();
    if (st.m_bMeasuring) return kStarted;
    if (!m_app.Driver()) return kStartRefused;
    if (ResetCounters() == 0) {
        m_app.Notifier().ShowId(IDS_NO_ACTIVE_CHANNEL);
        return kStartNoChannel;
    }
    const bool continuing = st.m_bContinueFile[ChannelIndex(0, 0)];
    const int silentSlot = RefreshUnit(continuing);
    if (const StartResult refused = RefuseIncompleteRecording(silentSlot); refused != kStarted) return refused;
    // Before the unit is programmed: a refusal leaves it as it was.
    if (!m_app.MakeDataRing()) return kStartNoMemory;

    ScopedLock startLock(st.m_pLockStart);
    ArmUnit();
    if (!ProgramSlots(continuing)) {
        startLock.Unlock();
        m_app.GiveBackDataRing();
        m_app.Notifier().ShowId(IDS_SENSOR_MISSING);
        return kStartSensorMissing;
    }
    ArmWheelCounter();
    // Key mode takes its traces on request: nothing streams.
    if (st.m_measParams.m_nTrigType == kTrigKey) return kStarted;
    if (!StartStreaming(startLock)) {
        m_app.GiveBackDataRing();
        return kStartRefused;
    }
    if (!continuing) SelectFirstUsedChannel();
    return kStarted;
}

int CMeasureDoc::ResetCounters() {
    CAppState& st = m_app.State();
    st.m_nTimePosOffset = 0;
    st.m_nWheelStartCount = 0;
    int used = 0;
    for (int s = 0; s < kSlotCount; ++s)
        for (int c = 0; c < kChannelCount; ++c) {
            if (m_app.ChannelUsed(s, c)) ++used;
            const int i = ChannelIndex(s, c);
            if (!st.m_bContinueFile[i]) {
                st.m_nLastTraceNo[i] = 0;
                st.m_nLastEmTraceNo[i] = 0;
                st.m_bResyncTrace[i] = true;
            }
        }
    return used;
}

int CMeasureDoc::RefreshUnit(bool continuing) {
    CAppState& st = m_app.State();
    // Module detection may move the current channel; a continued measurement stays where it was.
    const int keepSlot = m_app.CurSlot(), keepCh = m_app.CurChannel();
    int silentSlot = -1;
    {
        ScopedLock drvLock(st.m_pLockDriver);
        if (m_app.m_checkUnit) silentSlot = m_app.m_checkUnit();
    }
    if (continuing && m_app.ChannelUsed(keepSlot, keepCh)) m_app.SetCurrent(keepSlot, keepCh);
    return silentSlot;
}

CMeasureDoc::StartResult CMeasureDoc::RefuseIncompleteRecording(int silentSlot) {
    CAppState& st = m_app.State();
    // Refused before the unit is programmed or streams.
    if (silentSlot >= 0 && silentSlot < kSlotCount) {
        const std::string text =
            CFormat(LoadStringText(IDS_SLOT_NO_ANSWER).c_str(), static_cast<char>('A' + silentSlot));
        st.m_log.Write(kStartTag, LOG_ERR, "%s", text.c_str());
        m_app.Notifier().ShowIdText(IDS_SLOT_NO_ANSWER, text, Buttons::Ok, Icon::Error);
        return kStartSilentSlot;
    }
    for (int s = 0; s < kSlotCount; ++s)
        for (int c = 0; c < kChannelCount; ++c)
            if (m_app.ChannelUsed(s, c))
                if (const uint32_t id = m_app.RecordingProblem(s, c)) {
                    m_app.ShowRecordingProblem(id, s, c);
                    return kStartUnrecordable;
                }
    return kStarted;
}

void CMeasureDoc::ArmUnit() {
    CAppState& st = m_app.State();
    const CMeasParamSet& ps = st.m_measParams;
    st.m_bMeasuring = true;
    for (auto& f : st.m_bMeasError) f = false;
    m_app.ClearErrorLatches();
    m_app.ResetLostTraces();
    CDriver* drv = m_app.Driver();
    ScopedLock drvLock(st.m_pLockDriver);
    drv->SetWheelCounter(kMasterWheel, 0, 0);
    drv->SetWheelCounter(kAllSlots, 0, 0);
    drv->StartPrep(0, 0);
    drv->StartPrepAll();
    drv->SetBeeper(ps.m_bBeeper ? 1 : 0);
    drv->SetKillSwitch(ps.m_nCountry & 0xFF);
}

bool CMeasureDoc::ProgramSlots(bool continuing) {
    // Programming a slot makes it current; the keeper restores the current slot and channel on every way
    // out, also after a missing sensor.
    CurrentChannelKeeper keep(m_app);
    CAppState& st = m_app.State();
    st.m_nWheelSign = 1;
    const bool timeOrKey = IsTimeOrKeyTrigger(st.m_measParams.m_nTrigType);
    const double wheelCal = ProgramTrigger(timeOrKey);
    for (int s = 0; s < kSlotCount; ++s)
        if (!ProgramSlot(s, timeOrKey, wheelCal, continuing)) return false;
    return true;
}

double CMeasureDoc::ProgramTrigger(bool timeOrKey) {
    CAppState& st = m_app.State();
    const CMeasParamSet& ps = st.m_measParams;
    CDriver* drv = m_app.Driver();
    double wheelCal = ps.WheelCalibration(ps.m_nTrigType);
    if (timeOrKey) {
        ScopedLock drvLock(st.m_pLockDriver);
        drv->SetUnitParam(kAllSlots, kUnitParamWheelSource, kMasterWheel);
        drv->SetUnitParam(kAllSlots, kUnitParamTimedTraces, 0);
        drv->SetDirection(1);
        st.m_nTimePosition = 0;
    } else {
        const uint8_t trig = ps.m_nTrigType;
        int wheelDir = kDefaultWheelDirection;
        if (const CWheel* w = ps.WheelAt(trig)) {
            wheelDir = w->DirectionSign();
        } else {
            st.m_log.Write(kStartTag, LOG_WRN, "Wheel preset %d missing: calibration %.1f, direction +1", trig,
                           kDefaultWheelCalibration);
        }
        ScopedLock drvLock(st.m_pLockDriver);
        drv->SetUnitParam(kAllSlots, kUnitParamWheelSource, ps.m_nWheelSource);
        st.m_nWheelSign = wheelDir * ps.MeasDirectionSign();
        st.m_nPosition = 0;
        drv->WheelInputOn(drv->IsSlottedUnit() ? ps.m_nWheelSource : kMasterWheel);
    }
    ScopedLock drvLock(st.m_pLockDriver);
    drv->SetTraceModes(ps.m_bBidirectional ? 1 : 0, ps.m_nMissedTraceMode);
    return wheelCal;
}

bool CMeasureDoc::ProgramSlot(int slot, bool timeOrKey, double wheelCal, bool continuing) {
    CAppState& st = m_app.State();
    CMeasParamSet& ps = st.m_measParams;
    CDriver* drv = m_app.Driver();
    const bool used0 = m_app.ChannelUsed(slot, 0), used1 = m_app.ChannelUsed(slot, 1);
    if (!used0 && !used1) return true;
    m_app.SetCurrent(slot, m_app.CurChannel());
    const CMeasParam& p0 = *ps.ParamAt(slot, 0);
    const CMeasParam& p1 = *ps.ParamAt(slot, 1);
    const int interval = timeOrKey ? TimeIntervalTicks(p0.m_dTimeInterval)
                                   : DistanceIntervalTicks(p0.m_dDistInterval, wheelCal);
    st.m_nTraceInterval[slot] = interval;
    ScopedLock drvLock(st.m_pLockDriver);
    drv->SetTraceInterval(slot, interval);
    drv->SetDirection(st.m_nWheelSign);
    // A wanted sensor is switched on once the unit has found it.
    if (p0.m_bEmSensor) {
        if (!drv->EmSensor(2)) {
            drv->EmSensor(0);
            drvLock.Unlock();
            st.m_bMeasuring = false;
            return false;
        }
        drv->EmSensor(1);
    }
    drv->SetSamples(std::min<int>(p0.m_nSamples, kMaxTraceSamples));
    drv->SetFreqSteps(p0.m_nFreqSteps);
    drv->SetSignalPosition(p0.m_nSignalPos, p1.m_nSignalPos);
    drv->SetRamp(p0.m_nRampIndex);
    if (p0.m_nSamples > kMaxTraceSamples) ps.m_bAutostack = false;
    drv->SetAutostack(ps.m_bAutostack ? 1 : 0);
    drv->SetStacks(MeasurementStacks(ps.m_bAutostack, p0.m_nStacks));
    drv->SetChannelMask((used0 ? 1 : 0) + (used1 ? 2 : 0));
    if (continuing) ContinueFiles(slot, interval, timeOrKey);
    return true;
}

void CMeasureDoc::ContinueFiles(int slot, int interval, bool timeOrKey) {
    CAppState& st = m_app.State();
    for (int c = 0; c < kChannelCount; ++c) {
        if (!m_app.ChannelUsed(slot, c)) continue;
        const int32_t n = st.m_radarData.Channel(slot, c).m_nLastTrace;
        if (timeOrKey) {
            st.m_nTimePosOffset = ClampedProduct(interval, n);
            st.m_nLastTraceNo[ChannelIndex(slot, c)] = st.m_nTimePosOffset;
        } else {
            st.m_nWheelStartCount = ClampedProduct(interval, st.m_nWheelSign, n);
            st.m_nLastTraceNo[ChannelIndex(slot, c)] = ClampedProduct(interval, n);
        }
    }
}

void CMeasureDoc::ArmWheelCounter() {
    CAppState& st = m_app.State();
    const CMeasParamSet& ps = st.m_measParams;
    CDriver* drv = m_app.Driver();
    const bool timeOrKey = IsTimeOrKeyTrigger(ps.m_nTrigType);
    ScopedLock drvLock(st.m_pLockDriver);
    const int source = drv->IsSlottedUnit() ? ps.m_nWheelSource : kMasterWheel;
    drv->SetWheelCounter(source, 1, timeOrKey ? 0 : st.m_nWheelStartCount);
}

bool CMeasureDoc::StartStreaming(ScopedLock& startLock) {
    CAppState& st = m_app.State();
    CDriver* drv = m_app.Driver();
    {
        ScopedLock drvLock(st.m_pLockDriver);
        if (drv->StartMeasurement()) {
            drv->StopMeasurement();
            st.m_bMeasuring = false;
            st.m_log.Write(kStartTag, LOG_ERR, "The unit refused the start command");
            return false;
        }
    }
    startLock.Unlock();
    m_pMeasureThread = std::make_unique<MeasureWorker>(m_app, *m_app.Ring());
    m_pMeasureThread->Start();
    return true;
}

void CMeasureDoc::SelectFirstUsedChannel() {
    for (int s = 0; s < kSlotCount; ++s)
        for (int c = 0; c < kChannelCount; ++c)
            if (m_app.ChannelUsed(s, c)) {
                m_app.Ui().SelectChannel(s * 10 + c);
                return;
            }
}

// ---- the stop sequence ----

void CMeasureDoc::JoinWorker() {
    if (!m_pMeasureThread) return;
    if (!m_pMeasureThread->End(m_app.m_timings.workerJoinMs))
        m_app.State().m_log.Write("CDK_RX5Doc::StopMeasurement", LOG_WRN,
                                  "The acquisition worker did not end within %d ms; abandoned",
                                  m_app.m_timings.workerJoinMs);
    m_pMeasureThread.reset();
}

void CMeasureDoc::FinishRecording() {
    JoinWorker();
    m_headerUpdater.Stop();
    CAppState& st = m_app.State();
    CRadarData& data = st.m_radarData;
    bool recording = false;
    for (auto& slot : data.m_channel)
        for (auto& ch : slot) recording = recording || ch.IsRecording();
    // The traces on the disk before the header that counts them: a power loss after the stop cannot leave
    // a header ahead of its file.
    if (recording)
        for (const std::string& failure : data.SyncSampleFiles())
            st.m_log.WriteAlways("CDK_RX5Doc::StopMeasurement", LOG_ERR, "A data file could not be synced: %s",
                                 failure.c_str());
    if (recording && data.WriteRadHeaders() != 0) {
        // The ".rd3" holds the traces, but a header keeps an older count: the operator must know (unless the
        // files left the disk, which the stop's own message tells), and the record of the recording stays
        // for the next start to repair it.
        st.m_log.Write("CDK_RX5Doc::StopMeasurement", LOG_ERR, "A header could not be rewritten: %s",
                       data.m_strHeaderFailure.c_str());
        // The record is given up, not removed: no longer this copy's, it is the next start's to repair.
        m_record.Release();
        if (!m_app.RecordingFileRemoved()) m_app.Notifier().ShowIdText(IDS_HEADER_WRITE_ERROR, data.m_strHeaderFailure);
        return;
    }
    m_record.Remove();
}

void CMeasureDoc::StopMeasurement() {
    CAppState& st = m_app.State();
    CDriver* drv = m_app.Driver();
    const bool stopped = st.m_bMeasuring;
    if (stopped) {
        m_app.SetQueuedMarkerKeys();
        const bool keyMode = st.m_measParams.m_nTrigType == kTrigKey;
        if (!keyMode && drv) {
            ScopedLock drvLock(st.m_pLockDriver);
            drv->StopMeasurement();
        }
        st.m_bMeasuring = false;
        FinishRecording();
        // The worker is joined: nothing reads the measurement's data ring any more.
        m_app.GiveBackDataRing();
        m_app.ProcessNewTraces();
        for (int s = 0; s < kSlotCount; ++s)
            for (int c = 0; c < kChannelCount; ++c) st.m_radarData.Channel(s, c).m_meaBuf.Reset();
        if (drv) {
            ScopedLock drvLock(st.m_pLockDriver);
            drv->EmSensor(0);
        }
        st.m_nTimePosOffset = 0;
        st.m_nWheelStartCount = 0;
    }
    {
        ScopedLock lock(st.m_pLockKeyLatch);
        st.m_bUnitKeyLatch = false;
    }
    {
        ScopedLock lock(st.m_pLockCounters);
        std::fill(std::begin(st.m_nWorkload), std::end(st.m_nWorkload), 0);
    }
    if (stopped) {
        // The views leave their recording look now, whatever notice the stop leaves standing; posted, as
        // the stop may run on the worker.
        m_app.Post().Post(WM_REDRAW_VIEW);
        // After the stop and with no lock held: the box runs its own event loop.
        m_app.ReportLostTraces();
    }
}

}  // namespace gpr
