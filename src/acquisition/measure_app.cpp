/*
 * Runs the application side of a measurement. It sizes and gives back the data ring, moves traces
 * from each used channel's write ring into its display store, stops at the first raised error flag
 * and reports losses at the stop. Error and gap reports keep only the first channel, through a
 * compare-and-swap on -1, and the post and message latches let each message or box appear once
 * until ClearErrorLatches. Loss figures come from counters drained with exchange and from link
 * losses measured against a snapshot that ResetLostTraces takes at the start. ResetLostTraces must
 * therefore run before a measurement, and each Take method reports a loss once.
 */
#include "acquisition/measure_app.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "acquisition/connect.h"
#include "acquisition/link/driver.h"
#include "acquisition/link/ring_record.h"
#include "acquisition/measure_doc.h"
#include "acquisition/measure_ui.h"
#include "model/radar_data.h"
#include "platform/notifier.h"
#include "platform/text_file.h"
#include "resources/string_table.h"

namespace gpr {

// When the object goes out of scope, each channel's counted traces are added to its m_nLastTrace
// in one step under the trace lock. Record index i is slot i / kChannelCount and channel i %
// kChannelCount, and zero counts are skipped.
TraceCountAdvance::~TraceCountAdvance() {
    ScopedLock lock(m_state.m_pLockTraceData);
    for (int i = 0; i < kChannelRecords; ++i)
        if (m_traces[i]) m_state.m_radarData.Channel(i / kChannelCount, i % kChannelCount).m_nLastTrace += m_traces[i];
}

// The four sensor values are decoded once and appended for every trace number from first to last
// inclusive. When first is greater than last, nothing is appended.
void StoreSensorLines(CAppState& state, int slot, const RingRecord& rec, int32_t first, int32_t last) {
    int16_t v[4];
    for (int i = 0; i < 4; ++i) v[i] = static_cast<int16_t>(rec.SensorValue(i));
    CEmSensorData& em = state.m_radarData.m_emSensor[slot];
    for (int32_t t = first; t <= last; ++t) em.Append(t, v[0], v[1], v[2], v[3]);
}

// Gives the words for kSecondsHeld seconds of data. For each used slot this is traces per second x
// (used channels x (4 header words + samples) + 24). Example: a slot with both channels at 512
// samples and 100 traces a second needs 100 x (2 x 516 + 24) = 105600 words a second. The interval
// and the sample count are read from the slot's first channel only.
int DataRingWords(const CMeasParamSet& ps) {
    // A slot sends a position or time record, its workload and, with a sensor, the sensor values beside its
    // traces; the battery and unit status come once a packet. Room for all of them with every trace.
    constexpr int kStatusWordsPerSlotTrace = 24;
    // A key trigger gets the minimum ring, whatever the parameters are.
    if (IsKeyTrigger(ps.m_nTrigType)) return DataRing::kMinWords;
    const bool time = IsTimeOrKeyTrigger(ps.m_nTrigType);
    double wordsPerSecond = 0;
    for (int s = 0; s < kSlotCount; ++s) {
        const CMeasParam& p0 = ps.m_param[s][0];
        const int used = (p0.m_bEnabled ? 1 : 0) + (ps.m_param[s][1].m_bEnabled ? 1 : 0);
        if (used == 0) continue;
        // Without a time trigger, kTimeTicksPerSecond itself is taken as the trace rate.
        const double traces = time ? kTimeTicksPerSecond / TimeIntervalTicks(p0.m_dTimeInterval) : kTimeTicksPerSecond;
        const int samples = std::clamp<int>(p0.m_nSamples, 0, kMaxTraceSamples);
        wordsPerSecond += traces * (used * (kTraceSampleWord + samples) + kStatusWordsPerSlotTrace);
    }
    const double words = std::ceil(wordsPerSecond * DataRing::kSecondsHeld);
    // Rounded up, and never below kMinWords.
    return words > DataRing::kMinWords ? static_cast<int>(words) : DataRing::kMinWords;
}

// ---- application core ----

CMeasureApp::CMeasureApp(CAppState& state, MeasureUi& ui, UiPost& post, gpr::Notifier& notifier)
    : m_isMarkerKeyActive([](int) { return true; }),
      m_checkUnit([this] { return CheckUnit(m_state); }),
      m_state(state),
      m_ui(ui),
      m_post(post),
      m_notifier(notifier) {
    // A slot never programmed still divides positions.
    for (auto& i : m_state.m_nTraceInterval)
        if (i.load() < 1) i = 1;
}

CMeasureApp::~CMeasureApp() = default;

// A set override wins. Otherwise this returns the driver's data ring, or nullptr when there is no
// driver; MakeDataRing and GiveBackDataRing treat nullptr as nothing to do.
DataRing* CMeasureApp::Ring() {
    if (m_pRingOverride) return m_pRingOverride;
    return m_state.gpr ? &m_state.gpr->link().data_ring() : nullptr;
}

bool CMeasureApp::ChannelUsed(int slot, int channel) const {
    const CMeasParam* p = m_state.m_measParams.ParamAt(slot, channel);
    return p && p->m_bEnabled;
}

int CMeasureApp::CurSlot() const { return m_state.m_measParams.CurSlot(); }
int CMeasureApp::CurChannel() const { return m_state.m_measParams.CurChannel(); }

void CMeasureApp::SetCurrent(int slot, int channel) { m_state.m_measParams.SetCurrent(slot, channel); }

// Never less than 1: an unknown slot, or a stored value below 1, gives 1.
int CMeasureApp::Interval(int slot) const {
    if (slot < 0 || slot >= kSlotCount) return 1;
    return std::max(1, m_state.m_nTraceInterval[slot].load());
}

int CMeasureApp::StoredSamples(int slot, int channel) {
    return std::clamp<int>(m_state.m_radarData.Channel(slot, channel).m_nSamples, 0, kMaxTraceSamples);
}

// Returns 0 when the channel can record. A missing file is reported before a bad sample count.
uint32_t CMeasureApp::RecordingProblem(int slot, int channel) {
    const CRadarChannelFile& ch = m_state.m_radarData.Channel(slot, channel);
    if (!ch.IsRecording()) return IDS_CHANNEL_NO_FILE;
    if (ch.m_nSamples < 1 || ch.m_nSamples > kMaxTraceSamples) return IDS_CHANNEL_BAD_SAMPLES;
    return 0;
}

// Picks the format's arguments by id; slot 0 prints as 'A' and channel 0 as 1. A removed file also
// adds its name, its folder and the traces written so far, read under the trace lock.
std::string CMeasureApp::RecordingProblemText(uint32_t id, int slot, int channel) {
    const std::string format = LoadStringText(id);
    const char letter = static_cast<char>('A' + slot);
    const CRadarChannelFile& ch = m_state.m_radarData.Channel(slot, channel);
    if (id == IDS_CHANNEL_BAD_SAMPLES)
        return CFormat(format.c_str(), letter, channel + 1, static_cast<int>(ch.m_nSamples));
    if (id != IDS_RECORDING_FILE_REMOVED) return CFormat(format.c_str(), letter, channel + 1);
    const std::filesystem::path path(ch.m_strRd3Path);
    int traces;
    {
        ScopedLock lock(m_state.m_pLockTraceData);
        traces = ch.m_nLastTrace;
    }
    return CFormat(format.c_str(), path.filename().c_str(), path.parent_path().c_str(), letter, channel + 1, traces);
}

void CMeasureApp::ShowRecordingProblem(uint32_t id, int slot, int channel) {
    const std::string text = RecordingProblemText(id, slot, channel);
    m_state.m_log.Write("RecordingProblem", LOG_ERR, "%s", text.c_str());
    m_notifier.ShowIdText(id, text, Buttons::Ok, Icon::Error);
}

// Only the first channel reported keeps its index and id, because the swap succeeds only on -1.
// Every call still raises the no-file flag that ProcessNewTraces stops on.
void CMeasureApp::ReportUnrecordedChannel(int slot, int channel, uint32_t id) {
    int none = -1;
    if (m_nUnrecordedChannel.compare_exchange_strong(none, ChannelIndex(slot, channel))) m_nUnrecordedId = id;
    m_state.m_bMeasError[kMeasErrNoFile] = true;
}

// Stops at the first used, recording channel whose file was unlinked, so one call reports at most
// one channel.
bool CMeasureApp::ReportRemovedRecordingFile() {
    for (int s = 0; s < kSlotCount; ++s)
        for (int c = 0; c < kChannelCount; ++c) {
            const CRadarChannelFile& ch = m_state.m_radarData.Channel(s, c);
            if (!ChannelUsed(s, c) || !ch.IsRecording() || !ch.m_file.Unlinked()) continue;
            m_state.m_log.Write("MeasureThreadProc", LOG_ERR, "%s is no longer on the disk", ch.m_strRd3Path.c_str());
            ReportUnrecordedChannel(s, c, IDS_RECORDING_FILE_REMOVED);
            return true;
        }
    return false;
}

int CMeasureApp::OnMeasureStart() {
    m_ui.FileNew();
    CMeasureDoc* doc = m_ui.ActiveDocument();
    // The start is refused when FileNew leaves no active document.
    return doc ? doc->OnMeasureStart() : CMeasureDoc::kStartRefused;
}

// The current document is stopped and closed first, so the start below opens a new one.
void CMeasureApp::OnMeasureStartNew() {
    if (CMeasureDoc* doc = m_ui.ActiveDocument()) {
        doc->StopMeasurement();
        m_ui.CloseDocument(doc);
    }
    OnMeasureStart();
}

bool CMeasureApp::OnUpdateMeasureStart() const { return CanStartMeasurement(m_state.pisOn, m_state.m_bMeasuring); }
bool CMeasureApp::OnUpdateMeasureStartNew() const { return OnUpdateMeasureStart(); }
bool CMeasureApp::OnUpdateMeasureStop() const { return CanStopMeasurement(m_state.pisOn, m_state.m_bMeasuring); }
bool CMeasureApp::OnUpdateMeasureTrigg() const {
    return CanTriggerKeyTraces(m_state.m_bMeasuring, IsKeyTrigger(m_state.m_measParams.m_nTrigType));
}

// ---- the processing of new traces ----

int CMeasureApp::FirstStopFlag() const {
    // The list order sets the priority: the three code flags win over disk full, then no file,
    // then pause. Returns -1 when no flag is set.
    for (int f : {kMeasErrCode01, kMeasErrCode02, kMeasErrCode03, kMeasErrDiskFull, kMeasErrNoFile, kMeasErrPause})
        if (m_state.m_bMeasError[f].load()) return f;
    return -1;
}

void CMeasureApp::DrainWriteRings() {
    for (int s = 0; s < kSlotCount; ++s)
        for (int c = 0; c < kChannelCount; ++c)
            if (ChannelUsed(s, c)) DrainWriteRing(s, c);
}

void CMeasureApp::DrainWriteRing(int s, int c) {
    CRadarChannelFile& ch = m_state.m_radarData.Channel(s, c);
    if (ch.m_meaBuf.Count() == 0) return;
    const bool dc = m_state.m_measParams.m_bDcMeasFilt;
    const int n = std::clamp<int>(ch.m_nSamples, 0, kMaxTraceSamples);
    // The write ring is the worker's own; only the display store needs the lock, which the view takes for
    // its paint: hold it for one trace's copy at a time.
    ch.m_meaBuf.Drain([&](const int16_t* samples, int32_t traceNo) {
        // The offset is computed before the lock, so the view's paint waits only for the copy. A
        // null PushSlot leaves this trace out of the display store.
        const int offset = DcOffset(samples, n, dc);
        ScopedLock lock(m_state.m_pLockTraceData);
        if (int16_t* slot = ch.m_pRing->PushSlot(traceNo, n)) SubtractOffset(samples, slot, n, offset);
    });
}

// Returns true while no stop flag is up. Every later call with a flag still up calls
// StopMeasurement again, but shows no second box for the same flag.
bool CMeasureApp::ProcessNewTraces() {
    const int flag = FirstStopFlag();
    if (flag < 0) {
        DrainWriteRings();
        return true;
    }
    // The stop below processes the write rings again and lands here once more; the latch shows the
    // message once.
    if (CMeasureDoc* doc = m_ui.ActiveDocument()) doc->StopMeasurement();
    if (!m_bMessageShown[flag]) {
        m_bMessageShown[flag] = true;
        // Indexed by flag. A zero entry means no box is shown from here.
        static const uint32_t kIds[kMeasErrCount] = {IDS_MEAS_ERROR_01, IDS_MEAS_ERROR_02, IDS_MEAS_ERROR_03, 0,
                                                     IDS_DISK_FULL, 0, 0};
        m_state.m_log.Write("CDK_RX5App::ProcessNewTraces", LOG_ERR, "Measurement stopped on error flag %d",
                            flag);
        const int idx = m_nUnrecordedChannel.load();
        // A no-file stop with a reported channel shows that channel's own text. Otherwise the
        // table's entry is shown, if it has one.
        if (flag == kMeasErrNoFile && idx >= 0)
            ShowRecordingProblem(m_nUnrecordedId.load(), idx / kChannelCount, idx % kChannelCount);
        else if (kIds[flag] != 0)  // a trace gap was told by the stop, with the lost traces
            m_notifier.ShowId(kIds[flag]);
    }
    return false;
}

// ---- the data ring of a measurement ----

bool CMeasureApp::MakeDataRing() {
    DataRing* ring = Ring();
    // Having no ring to make counts as success.
    if (!ring) return true;
    const int words = DataRingWords(m_state.m_measParams);
    if (ring->Make(words)) return true;
    // Example: 4194304 words are 8388608 bytes, shown as 8 MiB.
    const double mib = static_cast<double>(words) * sizeof(uint16_t) / (1 << 20);
    const std::string text = CFormat(LoadStringText(IDS_RING_NO_MEMORY).c_str(), mib);
    m_state.m_log.WriteAlways("CDK_RX5Doc::StartMeasurement", LOG_ERR, "%s", text.c_str());
    std::fprintf(stderr, "%s\n", text.c_str());
    m_notifier.ShowIdText(IDS_RING_NO_MEMORY, text, Buttons::Ok, Icon::Error);
    return false;
}

void CMeasureApp::GiveBackDataRing() {
    if (DataRing* ring = Ring()) ring->GiveBack();
}

// ---- lost traces ----

namespace {
constexpr const char* kLostTag = "CDK_RX5Doc::StopMeasurement";
}

// Counters per channel index, added with fetch_add and drained by TakeChannelLosses.
void CMeasureApp::CountLostTraces(int slot, int channel, int64_t n) {
    m_lostTraces[ChannelIndex(slot, channel)].fetch_add(n);
}

void CMeasureApp::ReportTraceGap(int slot, int channel, int32_t due, int32_t got) {
    int none = -1;
    // The first gap holds: due and got are kept only for the channel that wins the swap from -1.
    // The pause flag is raised on every call.
    if (m_nGapChannel.compare_exchange_strong(none, ChannelIndex(slot, channel))) {
        m_nGapDue = due;
        m_nGapGot = got;
    }
    m_state.m_bMeasError[kMeasErrPause] = true;
}

// Counts the packets lost since the start snapshot, leaving out capture drops. Returns 0 when
// there is no driver.
uint64_t CMeasureApp::LinkPacketsLostSinceStart() const {
    CDriver* drv = const_cast<CMeasureApp*>(this)->Driver();
    if (!drv) return 0;
    const LinkLosses lost = drv->link().assembler().Losses().Since(m_linkLossesAtStart);
    return lost.packetsMissing + lost.packetsIncomplete + lost.packetsRingFull;
}

// Call at the start. It zeroes the per-channel counts and the gap, and snapshots the link's losses
// so that Since later gives only this measurement's losses.
void CMeasureApp::ResetLostTraces() {
    for (auto& n : m_lostTraces) n = 0;
    m_bMaySitEarly = false;
    m_nGapChannel = -1;
    m_longestWriteUs = 0;
    if (CDriver* drv = Driver()) {
        m_linkLossesAtStart = drv->link().assembler().Losses();
        drv->link().ResetLoadPeaks();
    }
}

void CMeasureApp::NoteWriteTime(int64_t us) {
    // Keeps the largest time seen.
    if (us > m_longestWriteUs.load()) m_longestWriteUs = us;
}

void CMeasureApp::LogAcquisitionLoad() {
    CDriver* drv = Driver();
    if (!drv) return;
    QN_Ethernet& link = drv->link();
    DataRing& ring = link.data_ring();
    // Example: a peak of 300000 words in a ring of 1000000 prints 30 %, with the product taken in
    // 64 bits. The size prints in whole MiB shifted down from bytes, so 1572864 words print as 3.
    const int peak = ring.PeakWords();
    // One line a measurement, whatever the log switch: a field report tells which stage came close to a loss.
    m_state.m_log.WriteAlways(kLostTag, LOG_INF,
                              "Acquisition load: longest write %lld ms, data ring peak %d %% of %d MiB, longest "
                              "wait of the capture to be read %lld ms",
                              static_cast<long long>(LongestWriteMs()),
                              static_cast<int>(int64_t{peak} * 100 / ring.Size()),
                              static_cast<int>(ring.Size() * sizeof(uint16_t) >> 20),
                              static_cast<long long>(link.LongestReadPauseUs() / 1000));
}

LinkLosses CMeasureApp::TakeLinkLosses() {
    CDriver* drv = Driver();
    if (!drv) return {};
    const LinkLosses now = drv->link().assembler().Losses();
    const LinkLosses lost = now.Since(m_linkLossesAtStart);
    // Moving the snapshot to now makes a second call report only newer losses.
    m_linkLossesAtStart = now;  // told once
    return lost;
}

std::string CMeasureApp::TakeChannelLosses() {
    std::string list;
    for (int i = 0; i < kChannelRecords; ++i) {
        // exchange reads and zeroes each count, so each loss is listed once. The list reads like
        // "12 in slot A channel 1, 3 in slot B channel 2".
        const int64_t n = m_lostTraces[i].exchange(0);
        if (n == 0) continue;
        const char letter = static_cast<char>('A' + i / kChannelCount);
        const int channel = i % kChannelCount + 1;
        m_state.m_log.WriteAlways(kLostTag, LOG_WRN, "Slot %c, channel %d: %lld traces lost", letter, channel,
                                  static_cast<long long>(n));
        if (!list.empty()) list += ", ";
        list += CFormat("%lld in slot %c channel %d", static_cast<long long>(n), letter, channel);
    }
    return list;
}

std::string CMeasureApp::TakeTraceGap() {
    // Takes the gap once and leaves -1, so a second call returns an empty string.
    const int gap = m_nGapChannel.exchange(-1);
    if (gap < 0) return {};
    const std::string text =
        CFormat(LoadStringText(IDS_TRACE_GAP_STOP).c_str(), static_cast<char>('A' + gap / kChannelCount),
                gap % kChannelCount + 1, m_nGapGot, m_nGapDue, static_cast<int>(m_timings.maxGapFill));
    m_state.m_log.WriteAlways(kLostTag, LOG_WRN, "%s", text.c_str());
    return text;
}

void CMeasureApp::ReportLostTraces() {
    // Logged whatever the log switch says: the record of what a day's files lack must not depend on it.
    const LinkLosses link = TakeLinkLosses();
    // Logged only when some count is not zero.
    if (link.Any())
        m_state.m_log.WriteAlways(kLostTag, LOG_WRN,
                                  "Link losses: %llu frames dropped by the capture, %llu packets missing, %llu "
                                  "packets incomplete, %llu packets dropped on a full data ring, longest write "
                                  "stall %lld ms",
                                  static_cast<unsigned long long>(link.captureDrops),
                                  static_cast<unsigned long long>(link.packetsMissing),
                                  static_cast<unsigned long long>(link.packetsIncomplete),
                                  static_cast<unsigned long long>(link.packetsRingFull),
                                  static_cast<long long>(LongestWriteMs()));
    const std::string channels = TakeChannelLosses();
    const std::string gap = TakeTraceGap();
    // One box: the zero traces in the files, what the link lost, the gap that stopped the measurement.
    uint32_t id = 0;
    std::string text;
    const auto add = [&](uint32_t partId, const std::string& part) {
        if (part.empty()) return;
        // The box takes the id of the first part that is not empty. Parts are joined by newlines.
        if (id == 0) id = partId;
        text += (text.empty() ? "" : "\n") + part;
    };
    if (!channels.empty()) add(IDS_TRACES_LOST, CFormat(LoadStringText(IDS_TRACES_LOST).c_str(), channels.c_str()));
    const uint64_t packets = link.packetsMissing + link.packetsIncomplete + link.packetsRingFull;
    // Cleared here whether or not a link loss is shown.
    const bool early = m_bMaySitEarly.exchange(false);
    if (packets > 0 || link.captureDrops > 0) {
        // Only what the link saw: packets of the unit's data lost, frames the capture dropped (which may not
        // all have been the unit's), and the early traces only when a trace was placed after such a loss.
        std::string seen;
        const auto part = [&seen](uint64_t n, const char* one, const char* many) {
            if (n == 0) return;
            if (!seen.empty()) seen += ", ";
            // A count of 1 takes the singular wording.
            seen += CFormat("%llu %s", static_cast<unsigned long long>(n), n == 1 ? one : many);
        };
        part(link.packetsMissing + link.packetsIncomplete, "packet missing or incomplete",
             "packets missing or incomplete");
        part(link.packetsRingFull, "packet dropped on a full data ring", "packets dropped on a full data ring");
        part(link.captureDrops, "frame dropped by the capture", "frames dropped by the capture");
        std::string part57696 = CFormat(LoadStringText(IDS_LINK_LOSSES).c_str(), seen.c_str());
        if (early) part57696 += " " + LoadStringText(IDS_LINK_LOSSES_EARLY);
        add(IDS_LINK_LOSSES, part57696);
    }
    add(IDS_TRACE_GAP_STOP, gap);
    // Nothing is shown when every part was empty.
    if (id != 0) m_notifier.ShowIdText(id, text, Buttons::Ok, Icon::Warning);
}

void CMeasureApp::PostNewTrace() {
    // Posts only when the flag goes from false to true. Calls made before m_bNewTracePending is
    // set false again send no further message.
    if (!m_bNewTracePending.exchange(true)) m_post.Post(WM_NEWTRACE, 0, 0);
}

void CMeasureApp::PostAcquisitionError() {
    // The same latch for errors, which ClearErrorLatches opens again.
    if (!m_bErrorPosted.exchange(true)) m_post.Post(WM_ACQ_ERROR, 0, 0);
}

void CMeasureApp::ClearErrorLatches() {
    m_bErrorPosted.store(false);
    m_nUnrecordedChannel = -1;
    m_nUnrecordedId = 0;
    // Cleared so the next measurement can show each stop message again. m_bNewTracePending is not
    // touched here.
    for (bool& b : m_bMessageShown) b = false;
}

}  // namespace gpr
