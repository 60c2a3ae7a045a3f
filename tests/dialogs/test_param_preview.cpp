// The settings preview and the signal-position search against the simulated unit (eight slots), with the
// ticks called directly; a measurement started while the dialog is open; random operation sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>

#include "acquisition/link/driver.h"
#include "dialogs/param_dlg_model.h"
#include "resources/string_ids.h"
#include "sim_env.h"

namespace gpr::test {
namespace {

// Matched against the cmd field of the simulated unit's command log to pick out the
// signal-position commands the dialog sent.
constexpr uint16_t kCmdSignalPos = 3;
// Used to count trace requests in the command log and as the command an injected NoAnswer fault
// targets.
constexpr uint16_t kCmdTraceRequest = 14;

// Ground without layers or objects: only the direct wave can pass the search's threshold.
cusim::Config QuietGround(int32_t directWaveStep, double directAmplitude = 20000.0) {
    // The empty Scene has no layers or objects, and only the direct wave's step and amplitude are
    // set; with an amplitude of 0.0 nothing in the trace passes the search's threshold.
    cusim::Config cfg;
    cfg.scene = cusim::Scene{};
    cfg.scene.directWaveStep = directWaveStep;
    cfg.scene.directAmplitude = directAmplitude;
    return cfg;
}

// The search's own criterion, read from a trace the unit sent: the first k whose pair average, less the mean,
// passes 2000; -1 when none.
int FirstCrossing(const std::vector<int16_t>& s) {
    // The sum is kept in long long, so a long trace of large samples cannot overflow while the
    // mean is taken.
    long long sum = 0;
    for (int16_t v : s) sum += v;
    // Integer division truncates the mean. An empty trace gets 0 and the loop below never runs, so
    // the result is -1.
    const int m = s.empty() ? 0 : static_cast<int>(sum / static_cast<long long>(s.size()));
    // k starts at 1 because each test pairs a sample with the one before it. s[k-1] + s[k] is
    // added as int, so two int16 extremes don't wrap. Example: 400 samples with five of 30000 from
    // sample 100 give a mean of 375; the pair (99, 100) averages 15000, so k = 100.
    for (size_t k = 1; k < s.size(); ++k)
        if (std::abs((s[k - 1] + s[k]) / 2 - m) > 2000) return static_cast<int>(k);
    return -1;
}

// Holds a simulated environment and one dialog model bound to it. Open must run before a tick or a
// search, because it selects the slot and channel and has the model read them.
class Preview {
public:
    // The config is taken by value and moved into the environment, so each case builds its own
    // ground.
    explicit Preview(cusim::Config cfg = {}) : env(std::move(cfg)) {}
    // Returns a reference, so tests write straight into the record that the dialog and the start
    // read.
    CMeasParam& P(int slot, int channel) { return env.ctl.Param(slot, channel); }
    // SetCurrent must come before Init, because Init takes the slot and channel from the app
    // state.
    void Open(int slot, int channel) {
        env.ctl.app.SetCurrent(slot, channel);
        model.Init();
    }
    // Keeps only par1 of each signal-position command, in the order sent, so the search's walk
    // down the range can be checked pass by pass.
    std::vector<uint16_t> SignalPositionsSent() {
        std::vector<uint16_t> out;
        for (const auto& c : env.unit->Commands())
            if (c.cmd == kCmdSignalPos) out.push_back(static_cast<uint16_t>(c.par1));
        return out;
    }
    // Reads one of the controller's measurement-error flags, such as kMeasErrCode01 or
    // kMeasErrCode02.
    bool Flag(int i) { return env.ctl.state.m_bMeasError[i]; }

    // Members are built in declaration order, and model's initializer takes references into
    // env.ctl, so env must be declared first.
    SimEnv env;
    // The name prompt always answers "Fuzz", so a save-as-preset in the fuzz test always gets a
    // name.
    ParamDlgModel model{env.ctl.app, env.ctl.notices,
                        [](const std::string&, const std::string&) { return std::optional<std::string>("Fuzz"); }};
};

TEST(ParamPreview, TickProgramsTheSlotWideValuesAndDrawsTheTraceSent) {
    Preview t;
    ASSERT_TRUE(t.env.connected);
    // The values are set on channel 0, and the dialog opens on channel 1, whose own 1000 samples
    // differ. The tick must program the slot from channel 0's record together with channel 1's
    // signal position.
    t.P(2, 0).m_nSamples = 300;
    t.P(2, 0).m_nFreqSteps = 3;
    t.P(2, 0).m_nRampIndex = 2;
    t.P(2, 0).m_nStacks = 8;
    t.P(2, 1).m_nSignalPos = 5000;
    t.P(2, 1).m_nSamples = 1000;  // not what the slot's start would program
    t.env.ctl.state.m_measParams.m_bAutostack = false;
    t.Open(2, 1);
    EXPECT_TRUE(t.model.ShowsNoTrace());  // before the first trace
    // Slot index 2 is shown as "Slot C", and channel 1 as the external transmitter.
    EXPECT_EQ(t.model.ctl.slotInfo, "Slot C, channel: External Tx  - HF module");

    // One tick programs the slot and requests one trace, which becomes the preview.
    ASSERT_EQ(t.model.Tick(), ParamDlgModel::TickResult::Ran);
    const cusim::SlotState slot = t.env.unit->Slot(2);
    EXPECT_EQ(slot.samples, 300u);
    EXPECT_EQ(slot.freqSteps, 3);
    EXPECT_EQ(slot.ramp, 2);
    EXPECT_EQ(slot.signalPosition[0], 5000);
    EXPECT_EQ(slot.signalPosition[1], 5000);
    // 8 stacks are sent as exponent 3, since 2 to the 3 is 8. The trace interval, direction,
    // sensor and unit autostack are not set in the record and are checked at fixed values.
    EXPECT_EQ(slot.stacksExponent, 3u);
    EXPECT_EQ(slot.traceInterval, 1u);
    EXPECT_EQ(slot.direction, 1);
    EXPECT_FALSE(slot.sensorOn);
    EXPECT_EQ(slot.autostack, 0);
    const auto sent = t.env.unit->SentTraces();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].channel, 1);
    // The preview buffer must hold exactly the samples the unit reports sending on channel 1.
    EXPECT_TRUE(std::equal(sent[0].samples.begin(), sent[0].samples.end(), t.model.m_previewTrace.begin()));
    EXPECT_FALSE(t.model.ShowsNoTrace());
    // Both records of the slot end up with the slot-wide values, although channel 1 started with
    // 1000 samples.
    for (int ch : {0, 1}) {
        EXPECT_EQ(t.P(2, ch).m_nSamples, 300);
        EXPECT_EQ(t.P(2, ch).m_nFreqSteps, 3);
        EXPECT_EQ(t.P(2, ch).m_nRampIndex, 2);
        EXPECT_EQ(t.P(2, ch).m_nStacks, 8);
    }

    // The unit's stacks: 2 with autostack, else as set up to 16, 16 above.
    struct Case {
        bool autostack;
        int stacksSlider;
        uint32_t exponent;
    } cases[] = {{true, 3, 1u}, {false, 4, 4u}, {false, 6, 4u}};
    for (const Case& c : cases) {
        t.model.ctl.autostack = c.autostack;
        // OnAutostack is called after the control is set, as a checkbox click would do.
        t.model.OnAutostack();
        t.model.OnStacksSlider(c.stacksSlider);
        ASSERT_EQ(t.model.Tick(), ParamDlgModel::TickResult::Ran);
        EXPECT_EQ(t.env.unit->Slot(2).stacksExponent, c.exponent);
        EXPECT_EQ(t.env.unit->Slot(2).autostack, 0);
    }
}

TEST(ParamPreview, UnitGoneSilentOrFailing) {
    Preview t;
    t.Open(0, 0);
    const uint16_t pos = t.P(0, 0).m_nSignalPos;
    // The slider change stays in the model until a tick writes it, which lets the skipped tick
    // below show that nothing was written.
    t.model.OnSignalPosSlider(pos + 1000);
    // With pisOn false the tick is skipped: no command reaches the unit, and the record keeps the
    // old position.
    t.env.ctl.state.pisOn = false;
    // ClearLogs empties the command log, so the emptiness check sees only this tick.
    t.env.unit->ClearLogs();
    EXPECT_EQ(t.model.Tick(), ParamDlgModel::TickResult::Skipped);
    EXPECT_TRUE(t.env.unit->Commands().empty());
    EXPECT_EQ(t.P(0, 0).m_nSignalPos, pos);

    t.env.ctl.state.pisOn = true;
    for (int tick = 0; tick < 2; ++tick) {
        // A fault is injected before each tick. The tick still counts as run, sets error flag 02
        // and drops the preview.
        t.env.unit->InjectFault({cusim::Fault::NoAnswer, 1, 0, 0, kCmdTraceRequest});
        EXPECT_EQ(t.model.Tick(), ParamDlgModel::TickResult::Ran);
        EXPECT_TRUE(t.Flag(kMeasErrCode02));
        EXPECT_TRUE(t.model.ShowsNoTrace());
    }
    // Each failed tick posts its own IDS_MEAS_ERROR_02 notice and no other notice.
    EXPECT_EQ(t.env.ctl.notices.CountId(IDS_MEAS_ERROR_02), 2u);
    EXPECT_EQ(t.env.ctl.notices.Count(), 2u);

    t.env.ctl.state.m_bMeasError[kMeasErrCode01] = true;  // left from elsewhere: the tick clears it
    EXPECT_EQ(t.model.Tick(), ParamDlgModel::TickResult::Ran);
    EXPECT_FALSE(t.Flag(kMeasErrCode01));
    EXPECT_FALSE(t.Flag(kMeasErrCode02));
    EXPECT_FALSE(t.model.ShowsNoTrace());
    // The position moved before the skipped tick is stored only by this successful one, which also
    // shows the trace again.
    EXPECT_EQ(t.P(0, 0).m_nSignalPos, pos + 1000);
}

// Start succeeds while the dialog is open on the only channel in use. From then on, the dialog
// must change nothing.
TEST(ParamPreview, AStartWhileOpenEndsTheDialogsWrites) {
    Preview t;
    t.env.ctl.UseChannels({{0, 0}});
    t.Open(0, 0);
    ASSERT_EQ(t.model.Tick(), ParamDlgModel::TickResult::Ran);
    ASSERT_TRUE(t.env.ctl.Start());
    ASSERT_TRUE(t.env.ctl.state.m_bMeasuring);
    // Flag 02 is set by hand, so the test can show that the ended dialog no longer clears it.
    t.env.ctl.state.m_bMeasError[kMeasErrCode02] = true;
    const CMeasParam before = t.P(0, 0);
    const int requests = t.env.Count(kCmdTraceRequest);
    // Edits made after the start must reach neither the record nor the unit.
    t.model.OnSamplesSlider(1000);
    t.model.ctl.trigInterval = "5";
    t.model.m_bPreviewPaused = true;  // paused or not
    // The tick ends the dialog whether or not the preview is paused. Search and preset then return
    // false, and OK is refused with an IDS_PROFILE_OPEN notice.
    EXPECT_EQ(t.model.Tick(), ParamDlgModel::TickResult::EndDialog);
    EXPECT_FALSE(t.model.OnSearchSignalPosition());
    EXPECT_FALSE(t.model.OnSaveAsPreset());
    EXPECT_EQ(t.model.OnOK(), ParamDlgModel::OkResult::Refused);
    EXPECT_TRUE(t.env.ctl.notices.Saw(IDS_PROFILE_OPEN));
    // Once the measurement runs, no trace request, cleared flag or stored value may follow from
    // the dialog.
    EXPECT_EQ(t.env.Count(kCmdTraceRequest), requests);
    EXPECT_TRUE(t.Flag(kMeasErrCode02));
    EXPECT_EQ(t.P(0, 0).m_nSamples, before.m_nSamples);
    EXPECT_DOUBLE_EQ(t.P(0, 0).m_dTimeInterval, before.m_dTimeInterval);
    EXPECT_TRUE(t.env.ctl.Stop());
    // Once ended, the dialog stays out of the way after the stop too.
    EXPECT_EQ(t.model.Tick(), ParamDlgModel::TickResult::EndDialog);
}

TEST(ParamSearch, NoWaveWalksTheWholeRangeAndRestoresTheRecord) {
    // Amplitude 0.0 makes the ground flat, so no pass finds a crossing.
    Preview t(QuietGround(63547, 0.0));
    t.P(0, 0).m_nSamples = 400;
    t.P(0, 0).m_nFreqSteps = 1;
    t.Open(0, 0);
    // A failed search must leave this time zero as it was.
    t.model.m_nTimeZero = 12;
    t.env.unit->ClearLogs();
    EXPECT_FALSE(t.model.OnSearchSignalPosition());
    const auto positions = t.SignalPositionsSent();
    // The walk starts at 65000 and steps down by samples x steps = 400 x 1 = 400 while the
    // position stays non-negative. The last position is 65000 - 400 x 162 = 200, since the next
    // would be -200, which gives 163 passes.
    ASSERT_EQ(positions.size(), 163u);
    for (size_t i = 0; i < positions.size(); ++i) ASSERT_EQ(positions[i], 65000 - 400 * i);
    EXPECT_EQ(positions.back(), 200);
    // After the search, the record's position and stacks are back at 2048 and 2. The model keeps
    // 2048 because nothing was found, no notice is posted, and the wait cursor count returns to 0.
    EXPECT_EQ(t.P(0, 0).m_nSignalPos, 2048);
    EXPECT_EQ(t.P(0, 0).m_nStacks, 2);
    EXPECT_EQ(t.model.m_nSignalPos, 2048);
    EXPECT_EQ(t.model.m_nTimeZero, 12);
    EXPECT_EQ(t.env.ctl.notices.Count(), 0u);
    EXPECT_EQ(t.env.ctl.waitCursor, 0);
}

TEST(ParamSearch, FindsTheDirectWaveAndTheNextTickHasItAtThePointer) {
    struct Case {
        const char* name;
        int32_t directWaveStep;
        uint16_t foundAt;
    } cases[] = {{"first pass", 65535 - (65000 - 2 * 100), 65000}, {"fourth pass", 65535 - (62600 - 2 * 150), 62600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Preview t(QuietGround(c.directWaveStep));
        t.P(2, 0).m_nSamples = 400;
        t.P(2, 0).m_nFreqSteps = 2;
        t.Open(2, 0);
        // A tick runs first, so the search starts from a programmed slot.
        ASSERT_EQ(t.model.Tick(), ParamDlgModel::TickResult::Ran);
        t.env.unit->ClearLogs();
        ASSERT_TRUE(t.model.OnSearchSignalPosition());
        const auto sent = t.env.unit->SentTraces();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(t.SignalPositionsSent().back(), c.foundAt);
        // The crossing is recomputed from the last trace the unit sent, which is the one the
        // search decided on.
        const int k = FirstCrossing(sent.back().samples);
        ASSERT_GT(k, 0);
        // The found position moves by (k + 1 - 30) freq steps, so the wave lands at time zero 30.
        // For example, k = 100 with 2 steps gives 65000 - 71 x 2 = 64858.
        EXPECT_EQ(t.model.m_nSignalPos, c.foundAt - (k + 1 - 30) * 2);
        EXPECT_EQ(t.model.m_nTimeZero, 30);
        EXPECT_EQ(t.P(2, 0).m_nSignalPos, 2048);  // restored until the next tick writes the result

        // The next tick writes the model's position into the record, and the new trace has its
        // crossing at sample 29, give or take one.
        ASSERT_EQ(t.model.Tick(), ParamDlgModel::TickResult::Ran);
        EXPECT_EQ(t.P(2, 0).m_nSignalPos, t.model.m_nSignalPos);
        const int after = FirstCrossing(t.env.unit->SentTraces().back().samples);
        EXPECT_NEAR(after, 29, 1);
    }
}

// After a search, a change of the samples (slider or typed and committed) keeps the direct wave at the pointer
// and inside the preview, in the same opening and in a later one (after OK or Cancel); what the unit is sent
// stays within its ranges.
TEST(ParamSearch, TheDirectWaveStaysAtThePointerWhenTheSamplesChange) {
    // samples and stepsAfter are what the slot should be programmed with after the change.
    // timeZero is where the held wave should then lie.
    struct Case {
        const char* name;
        uint16_t steps;
        std::function<void(ParamDlgModel&)> change;
        int samples, stepsAfter, timeZero;
    } cases[] = {
        {"slider to 2048", 8, [](ParamDlgModel& m) { m.OnSamplesSlider(2048); }, 2048, 8, 30},
        {"1000 committed", 8, [](ParamDlgModel& m) { m.ctl.samples = "1000"; ASSERT_TRUE(m.OnFieldCommitted()); },
         1000, 8, 30},
        // 48 x 2048 passes the product limit: the steps go to 32 and the wave lies at 1.5 times the sample.
        {"slider to 2048, fewer steps", 48, [](ParamDlgModel& m) { m.OnSamplesSlider(2048); }, 2048, 32, 45},
        // The operator's case: 2 steps, the search's position below 2 x 2048.
        {"2 steps, slider to 2048", 2, [](ParamDlgModel& m) { m.OnSamplesSlider(2048); }, 2048, 2, 30},
    };
    // Same keeps the dialog. AfterOk stores and reopens. AfterCancel lets a tick write the record,
    // then reopens without OK.
    enum class Opening { Same, AfterOk, AfterCancel };
    for (const Case& c : cases) {
        for (Opening opening : {Opening::Same, Opening::AfterOk, Opening::AfterCancel}) {
            SCOPED_TRACE(testing::Message() << c.name << ", opening " << static_cast<int>(opening));
            Preview t(QuietGround(63547));
            t.P(0, 0).m_nSamples = 400;
            t.P(0, 0).m_nFreqSteps = c.steps;
            t.Open(0, 0);
            ASSERT_EQ(t.model.Tick(), ParamDlgModel::TickResult::Ran);
            ASSERT_TRUE(t.model.OnSearchSignalPosition());
            const int found = t.model.m_nSignalPos;
            // The found position must lie below the samples x steps minimum; otherwise keeping it
            // could not be told apart from the minimum rule.
            ASSERT_LT(found, c.samples * c.stepsAfter);  // below the minimum the samples would apply
            // A later opening is a dialog of its own; Cancel leaves what the ticks wrote.
            std::optional<ParamDlgModel> again;
            if (opening == Opening::AfterOk) {
                ASSERT_EQ(t.model.OnOK(), ParamDlgModel::OkResult::Stored);
            } else if (opening == Opening::AfterCancel) {
                ASSERT_EQ(t.model.Tick(), ParamDlgModel::TickResult::Ran);
            }
            if (opening != Opening::Same) {
                again.emplace(t.env.ctl.app, t.env.ctl.notices,
                              [](const std::string&, const std::string&) { return std::optional<std::string>(); });
                again->Init();
                ASSERT_EQ(again->m_nSignalPos, found);
                if (opening == Opening::AfterOk) {
                    ASSERT_EQ(again->m_nTimeZero, 30);
                }
                again->m_nTimeZero = 30;  // Cancel leaves the stored time zero: the pointer put where OK puts it
            }
            // Later checks run on whichever model is current, while t keeps the environment and
            // controller shared between them.
            ParamDlgModel& m = again ? *again : t.model;

            // The change must keep the found position rather than raise it to the minimum, and it
            // moves time zero by the ratio of the steps: 30 x 48 / 32 = 45 in the third case.
            c.change(m);
            ASSERT_EQ(m.Tick(), ParamDlgModel::TickResult::Ran);
            EXPECT_EQ(m.m_nSignalPos, found);
            EXPECT_EQ(m.m_nTimeZero, c.timeZero);
            const cusim::SlotState sent = t.env.unit->Slot(0);
            EXPECT_EQ(static_cast<int>(sent.samples), c.samples);
            EXPECT_EQ(sent.freqSteps, c.stepsAfter);
            // The product sent stays within kParamMaxStepSamples even while the signal position is
            // held below the usual minimum.
            EXPECT_LE(static_cast<long long>(sent.samples) * sent.freqSteps, kParamMaxStepSamples);
            EXPECT_EQ(sent.signalPosition[0], found);
            const int wave = FirstCrossing(t.env.unit->SentTraces().back().samples);
            EXPECT_NEAR(wave, c.timeZero, 2);
            // The wave must also lie within the samples the preview shows.
            EXPECT_LT(wave, m.PreviewSamples());

            // Moving the position itself applies the minimum again, and ends the hold for later openings.
            m.OnSignalPosSlider(found);
            // With the hold ended, the position is raised to samples x steps, capped at
            // kParamMaxSignalPos.
            const int minimum = std::min(c.samples * c.stepsAfter, kParamMaxSignalPos);
            EXPECT_EQ(m.m_nSignalPos, minimum);
            ASSERT_EQ(m.OnOK(), ParamDlgModel::OkResult::Stored);
            // The record is set back to the found position and 400 samples, so the later opening
            // starts where the held case did. There the same change now applies the minimum.
            t.P(0, 0).m_nSignalPos = static_cast<uint16_t>(found);
            t.P(0, 0).m_nSamples = 400;
            ParamDlgModel later(t.env.ctl.app, t.env.ctl.notices,
                                [](const std::string&, const std::string&) { return std::optional<std::string>(); });
            later.Init();
            c.change(later);
            EXPECT_EQ(later.m_nSignalPos, std::min(c.samples * later.m_nFreqSteps, kParamMaxSignalPos));
        }
    }
}

TEST(ParamSearch, ASilentUnitEndsTheSearchAfterOnePassAndAnEmptyRecordSendsNothing) {
    Preview t;
    t.P(0, 0).m_nSamples = 80;
    t.P(0, 0).m_nFreqSteps = 1;  // 813 passes if nothing stopped it
    t.Open(0, 0);
    t.env.unit->ClearLogs();
    // The fault hits the first trace request. The search stops after that one request, with one
    // error notice, and the record's position and stacks are restored.
    t.env.unit->InjectFault({cusim::Fault::NoAnswer, 1, 0, 0, kCmdTraceRequest});
    EXPECT_FALSE(t.model.OnSearchSignalPosition());
    EXPECT_EQ(t.env.Count(kCmdTraceRequest), 1);
    EXPECT_EQ(t.env.ctl.notices.CountId(IDS_MEAS_ERROR_02), 1u);
    EXPECT_EQ(t.model.m_nSignalPos, 2048);
    EXPECT_EQ(t.P(0, 0).m_nSignalPos, 2048);
    EXPECT_EQ(t.P(0, 0).m_nStacks, 2);

    // Zero samples or zero steps make the pass step zero, and the search returns false without
    // sending any command.
    for (auto [samples, steps] : {std::pair{0, 1}, std::pair{400, 0}}) {
        t.P(0, 0).m_nSamples = static_cast<uint16_t>(samples);
        t.P(0, 0).m_nFreqSteps = static_cast<uint16_t>(steps);
        t.env.unit->ClearLogs();
        EXPECT_FALSE(t.model.OnSearchSignalPosition());
        EXPECT_TRUE(t.env.unit->Commands().empty());
    }
}

// Random operations against the unit: no crash or hang; after every OK the counts are in range and both
// records of the slot agree; while measuring nothing is written, cleared or requested.
TEST(ParamFuzz, RandomOperationsKeepTheRulesAndStayOutOfAMeasurement) {
    Preview t(QuietGround(63547));
    t.env.ctl.UseChannels({{1, 0}});
    // A fixed seed replays the same 400 operations on every run, so a failure can be found again
    // from the op number in SCOPED_TRACE.
    std::mt19937 rng(20);
    // The typed values include out-of-range, negative, non-numeric, empty, overflowing and
    // non-finite strings. Case 4 only sets the fields; they are read later by OK or a tick.
    const char* typedCounts[] = {"401", "5000", "10", "0", "-4", "3", "300", "abc", "", "nan", "inf",
                                 "99999999999999", "2048", "1"};
    const char* typedReals[] = {"0.5", "nan", "inf", "1e300", "x", "", "0,25", "-3"};
    // Picks an entry by rng() modulo the list's size.
    auto pick = [&](auto& list) { return list[rng() % std::size(list)]; };
    auto open = [&] {
        // A random slot from 0 to 2 and a random channel, so the OK checks cover several slots.
        const int slot = static_cast<int>(rng() % 3), channel = static_cast<int>(rng() % 2);
        t.Open(slot, channel);
    };
    open();
    int searches = 0;
    int silent = 0;  // a silent unit costs a request's whole wait (1.5 s): a few are enough
    // With odds n, about one call in n injects a no-answer fault, until three have been injected.
    auto maybeSilent = [&](unsigned odds) {
        if (silent < 3 && rng() % odds == 0) {
            ++silent;
            t.env.unit->InjectFault({cusim::Fault::NoAnswer, 1, 0, 0, kCmdTraceRequest});
        }
    };
    for (int op = 0; op < 400; ++op) {
        SCOPED_TRACE(op);
        CAppState& st = t.env.ctl.state;
        const bool measuring = st.m_bMeasuring;
        // Snapshots of both records and of the trace request count, taken before the operation,
        // are compared after it when a measurement ran throughout.
        const CMeasParam before0 = t.P(t.model.m_nSlot, 0), before1 = t.P(t.model.m_nSlot, 1);
        const int requests = t.env.Count(kCmdTraceRequest);
        // Flag 02 is set during a measurement, so the check below can show that no operation
        // cleared it.
        if (measuring) st.m_bMeasError[kMeasErrCode02] = true;
        switch (rng() % 14) {
        // The random ranges go past what the sliders allow, for example 140 steps or positions
        // above 65535, so the models' clamps are exercised.
        case 0: t.model.OnFreqStepsSlider(static_cast<int>(rng() % 140)); break;
        case 1: t.model.OnSamplesSlider(static_cast<int>(rng() % 2100)); break;
        case 2: t.model.OnSignalPosSlider(static_cast<int>(rng() % 70000)); break;
        case 3: t.model.OnStacksSlider(static_cast<int>(rng() % 9)); break;
        case 4:
            t.model.ctl.samples = pick(typedCounts);
            t.model.ctl.stacks = pick(typedCounts);
            t.model.ctl.separation = pick(typedReals);
            t.model.ctl.trigInterval = pick(typedReals);
            break;
        case 5: t.model.OnSelChangeRamp(static_cast<int>(rng() % 3)); break;
        case 6:
            t.model.ctl.autostack = !t.model.ctl.autostack;
            t.model.OnAutostack();
            break;
        case 7:
            maybeSilent(4);
            // About one tick in five runs with pisOn false and must be skipped. pisOn is restored
            // right after.
            if (rng() % 5 == 0) st.pisOn = false;
            t.model.Tick();
            st.pisOn = true;
            break;
        case 8:
            // At most six searches are run, since one search can walk hundreds of passes.
            if (searches++ < 6) {
                maybeSilent(2);
                t.model.OnSearchSignalPosition();
            }
            break;
        case 9: t.model.OnSaveAsPreset(); break;
        case 10:
            // Only a stored OK is checked. Samples must be even and within 80 to 2048, and stacks
            // a power of two within 1 to 256; x & (x - 1) is zero only for powers of two and 0,
            // which the range excludes. Both channels must agree on each slot-wide value.
            if (t.model.OnOK() == ParamDlgModel::OkResult::Stored) {
                const CMeasParam& a = t.P(t.model.m_nSlot, 0);
                const CMeasParam& b = t.P(t.model.m_nSlot, 1);
                EXPECT_TRUE(a.m_nSamples >= 80 && a.m_nSamples <= 2048 && a.m_nSamples % 2 == 0) << a.m_nSamples;
                EXPECT_TRUE(a.m_nStacks >= 1 && a.m_nStacks <= 256 && (a.m_nStacks & (a.m_nStacks - 1)) == 0)
                    << a.m_nStacks;
                EXPECT_EQ(a.m_nSamples, b.m_nSamples);
                EXPECT_EQ(a.m_nStacks, b.m_nStacks);
                EXPECT_EQ(a.m_nFreqSteps, b.m_nFreqSteps);
                EXPECT_EQ(a.m_nRampIndex, b.m_nRampIndex);
                EXPECT_EQ(a.m_bEmSensor, b.m_bEmSensor);
                EXPECT_DOUBLE_EQ(a.m_dTimeInterval, b.m_dTimeInterval);
                EXPECT_DOUBLE_EQ(a.m_dDistInterval, b.m_dDistInterval);
            }
            // While measuring, no reopening happens after OK, since an opening is refused then.
            if (!measuring) open();
            break;
        case 11:  // Cancel, and the next opening (refused while measuring)
            if (!measuring) open();
            break;
        case 12:
            // Start may succeed or fail; the next operation reads measuring from the state.
            if (!measuring) t.env.ctl.Start();
            break;
        case 13:
            if (measuring) {
                // Stop and Close end the measurement, and the flag set above is cleared by hand,
                // so the new dialog starts with no error.
                t.env.ctl.Stop();
                t.env.ctl.Close();
                st.m_bMeasError[kMeasErrCode02] = false;
                open();  // the ended dialog is gone; a new one opens on a stopped unit
            }
            break;
        }
        // Checked only when measuring held both before and after the operation, so a Stop in case
        // 13 doesn't count as a write.
        if (measuring && st.m_bMeasuring) {
            const CMeasParam& a = t.P(t.model.m_nSlot, 0);
            const CMeasParam& b = t.P(t.model.m_nSlot, 1);
            EXPECT_EQ(t.env.Count(kCmdTraceRequest), requests);
            EXPECT_TRUE(st.m_bMeasError[kMeasErrCode02]);
            EXPECT_EQ(a.m_nSamples, before0.m_nSamples);
            EXPECT_EQ(b.m_nSignalPos, before1.m_nSignalPos);
            EXPECT_EQ(a.m_nStacks, before0.m_nStacks);
            EXPECT_DOUBLE_EQ(b.m_dDistInterval, before1.m_dDistInterval);
        }
    }
    // No measurement is left running, and the connection is closed when the test ends.
    if (t.env.ctl.state.m_bMeasuring) t.env.ctl.Stop();
    t.env.ctl.Close();
}

}  // namespace
}  // namespace gpr::test
