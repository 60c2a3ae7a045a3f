// The measurement settings rules on an in-memory parameter set, without a unit: slider rules, the preset
// name, the ramp, what OK stores, the preset, the preview mapping and the search over scripted traces.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>

#include "dialogs/param_dlg_model.h"
#include "measure_controller.h"
#include "resources/string_ids.h"

namespace gpr::test {
namespace {

// Each test gets a fresh controller with no unit and no wheels, and calibrations 1e-4, 2e-4 and
// 4e-4 for ramps 0 to 2 on every slot. The model's trace source is replaced by the scripted queue.
class ParamRules : public ::testing::Test {
protected:
    ParamRules() {
        ps().m_wheels.clear();
        for (int s = 0; s < kSlotCount; ++s)
            for (int r = 0; r < 3; ++r) ps().SetSysCal(s, r, 1e-4 * (1 << r));  // short, medium, long
        // Each call counts one request, copies the front trace cut to capacity, then drops it.
        // With the queue empty, dst is left untouched but the request still counts.
        model.acquire = [this](int16_t* dst, int capacity) {
            ++requests;
            if (scripted.empty()) return;
            std::copy_n(scripted.front().begin(), std::min<size_t>(capacity, scripted.front().size()), dst);
            scripted.pop_front();
        };
    }
    CMeasParamSet& ps() { return ctl.state.m_measParams; }
    void Open(int slot, int channel) {
        ctl.app.SetCurrent(slot, channel);
        model.Init();
    }

    // Members are built in declaration order, and model's initializer uses ctl and entered, so
    // both come first. The prompt reads entered when called, so a test sets it before
    // OnSaveAsPreset.
    MeasureController ctl{MeasureController::Options{false}};
    std::optional<std::string> entered;
    ParamDlgModel model{ctl.app, ctl.notices, [this](const std::string&, const std::string&) { return entered; }};
    std::deque<std::vector<int16_t>> scripted;
    int requests = 0;
};

TEST_F(ParamRules, SlidersKeepTheProductLimitEvenSamplesAndPowerOfTwoStacks) {
    ctl.Param(0, 0).m_nSamples = 512;
    // 512 x 128 = 65536 samples in all, the product at its limit.
    ctl.Param(0, 0).m_nFreqSteps = 128;
    Open(0, 0);
    EXPECT_EQ(model.ctl.samples, "512");
    EXPECT_EQ(model.ctl.sliderFreqSteps, 128);

    // Doubling the samples to 1024 halves the steps to 64, which keeps the product at 65536.
    model.OnSamplesSlider(1024);
    EXPECT_EQ(model.m_nFreqSteps, 64);
    EXPECT_EQ(model.ctl.sliderFreqSteps, 64);
    EXPECT_EQ(model.m_nSignalPos, 65535);  // the minimum: 64 x 1024, at most 65535

    // Samples are rounded up to even: 81 becomes 82.
    model.OnSamplesSlider(81);
    EXPECT_EQ(model.ctl.samples, "82");
    // Slider 5 means 2 to the 5 = 32 stacks, so the stacking time is 32 x 82 x 0.00001.
    model.OnStacksSlider(5);
    EXPECT_EQ(model.ctl.stacks, "32");
    EXPECT_DOUBLE_EQ(model.m_dStackingTime, 32 * 82 * 0.00001);
    model.OnFreqStepsSlider(129);
    EXPECT_EQ(model.m_nFreqSteps, 128);  // the slider's range
}

TEST_F(ParamRules, TypedValuesBeforeTheClampGiveAStackingTimeWithoutOverflow) {
    Open(0, 0);
    // The typed two billion stacks are read without clamping. The expected product, 2e9 x 2048 x
    // 0.00001, is computed in double and so cannot overflow an integer.
    model.ctl.stacks = "2000000000";
    model.ctl.autostack = true;
    model.OnAutostack();  // reads the typed, unclamped stacks
    model.OnSamplesSlider(2048);
    EXPECT_DOUBLE_EQ(model.m_dStackingTime, 2000000000.0 * 2048 * 0.00001);
}

TEST_F(ParamRules, APastedPresetNameIsOneLine) {
    Open(0, 1);
    // The name is cut at the first line break, so the text after it cannot become another line of
    // the preset.
    entered = "x\r\nSAMPLES:9999";
    ASSERT_TRUE(model.OnSaveAsPreset());
    EXPECT_EQ(ps().PresetAt(ps().PresetCount() - 1)->m_strName, "x");
    EXPECT_EQ(ctl.Param(0, 1).m_strName, "x");
    EXPECT_EQ(model.ctl.presetName, "x");
}

TEST_F(ParamRules, PresetNameGetsTheUserTagAtTheNextShowing) {
    struct Case {
        const char* name;
        const char* after;
    } cases[] = {{"Foo", "[User] Foo"}, {"[User] Foo", "[User] Foo"}, {"A[User]B", "A[User]B"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctl.Param(0, 0).m_strName = c.name;
        Open(0, 0);
        model.OnSignalPosSlider(30000);
        EXPECT_EQ(model.ctl.presetName, c.name);
        model.OnSignalPosSlider(30001);
        EXPECT_EQ(model.ctl.presetName, c.after);
    }
}

TEST_F(ParamRules, RampChangeKeepsTheFrequencyNearestAndABrokenCalibrationKeepsTheSteps) {
    // Ramp 0 gets 0.5e-4 and ramp 2 gets 2e-4. 200 steps give 1 / (200 x 0.5e-4) = 100.
    ps().SetSysCal(0, 0, 0.5e-4);
    ps().SetSysCal(0, 2, 2e-4);
    ctl.Param(0, 0).m_nRampIndex = 0;
    ctl.Param(0, 0).m_nFreqSteps = 200;  // 1 / (200 x 0.5e-4) = 100 MHz
    Open(0, 0);
    EXPECT_EQ(model.ctl.frequency, "100");
    // A ramp change recomputes the steps from the shown frequency and the new ramp's calibration,
    // and the slider follows.
    model.OnSelChangeRamp(2);
    EXPECT_EQ(model.m_nFreqSteps, 50);  // 1 / (100 x 2e-4)
    EXPECT_EQ(model.ctl.sliderFreqSteps, 50);
    EXPECT_EQ(model.ctl.frequency, "100");

    // With a zero calibration, both the steps and the shown frequency stay as they were.
    ps().SetSysCal(0, 1, 0.0);
    model.OnSelChangeRamp(1);
    EXPECT_EQ(model.m_nFreqSteps, 50);
    EXPECT_EQ(model.ctl.frequency, "100");  // not recomputed from a zero calibration
    ps().SetSysCal(0, 1, 1e-9);             // 1 / (100 x 1e-9): far above 128
    model.OnSelChangeRamp(1);
    // 1 / (100 x 1e-9) is far above the range, so the steps are clamped to 128.
    EXPECT_EQ(model.m_nFreqSteps, 128);
}

TEST_F(ParamRules, OkStoresTheWheelIntervalInWholeTicksOfTheStartsCalibration) {
    struct Case {
        const char* typed;
        int wheels;
        double calibration;
        double expect;
    } cases[] = {{"0,0123", 1, 1000.0, 0.012},
                 {"0", 1, 1000.0, 0.001},
                 {"0.5", 0, 0.0, std::trunc(0.5 * 442.7 + 0.001) / 442.7},
                 {"0.5", 1, 0.0, std::trunc(0.5 * 442.7 + 0.001) / 442.7},
                 {"0.5", 1, std::numeric_limits<double>::quiet_NaN(), std::trunc(0.5 * 442.7 + 0.001) / 442.7},
                 {"2147483647", 1, 1e300, 2147483647.0}};  // the product overflows: kept as typed
    // The stored value is trunc(typed x calibration + 0.001) / calibration. "0,0123" is read with
    // a decimal comma: 12.301 truncates to 12, giving 0.012. "0" is raised to one tick, 0.001.
    // With no wheel, or a zero or NaN calibration, 442.7 is used: trunc(221.351) = 221, giving 221
    // / 442.7.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ps().m_wheels.clear();
        // The wheels from the previous case are cleared, and a wheel is added only when the case
        // asks for one.
        if (c.wheels) ps().AddWheel(CWheel("wheel", c.calibration, 1));
        ps().m_nTrigType = 0;
        Open(0, 1);
        model.ctl.trigInterval = c.typed;
        ASSERT_EQ(model.OnOK(), ParamDlgModel::OkResult::Stored);
        EXPECT_DOUBLE_EQ(ctl.Param(0, 0).m_dDistInterval, c.expect);
        EXPECT_DOUBLE_EQ(ctl.Param(0, 1).m_dDistInterval, c.expect);
    }
}

TEST_F(ParamRules, OkStoresKeyboardAndTimeIntervals) {
    ps().m_strUnits = "F";
    // With feet units and the keyboard trigger, a typed 2 is stored as 2 x 0.3048f in both the
    // time and the distance interval.
    ps().m_nTrigType = 0xFF;
    Open(1, 0);
    EXPECT_EQ(model.ctl.trigLabel, "Keyboard trig interval");
    model.ctl.trigInterval = "2";
    ASSERT_EQ(model.OnOK(), ParamDlgModel::OkResult::Stored);
    EXPECT_DOUBLE_EQ(ctl.Param(1, 0).m_dTimeInterval, 2.0 * 0.3048f);
    EXPECT_DOUBLE_EQ(ctl.Param(1, 0).m_dDistInterval, 2.0 * 0.3048f);

    // Type 0x80 shows seconds and stores 2 as the time interval on both channels. The distance
    // interval keeps the value from the keyboard case.
    ps().m_nTrigType = 0x80;
    Open(1, 0);
    EXPECT_EQ(model.ctl.trigUnit, "s");
    model.ctl.trigInterval = "2";
    ASSERT_EQ(model.OnOK(), ParamDlgModel::OkResult::Stored);
    EXPECT_DOUBLE_EQ(ctl.Param(1, 0).m_dTimeInterval, 2.0);
    EXPECT_DOUBLE_EQ(ctl.Param(1, 1).m_dTimeInterval, 2.0);
    EXPECT_DOUBLE_EQ(ctl.Param(1, 0).m_dDistInterval, 2.0 * 0.3048f);
}

TEST_F(ParamRules, TypedCountsAreClampedByOkWithoutATick) {
    struct Case {
        const char* samples;
        const char* stacks;
        int expectSamples, expectStacks;
    } cases[] = {{"401", "0", 402, 1}, {"5000", "3", 2048, 2}, {"10", "300", 80, 256},
                 {" 99999999999999999999 ", "-4", 2048, 1}, {"2047", "255", 2048, 128}};
    // Samples round up to even within 80 to 2048: 401 to 402, 2047 to 2048, 10 to 80, and the
    // twenty-digit value with spaces around it to 2048. Stacks round down to a power of two within
    // 1 to 256: 3 to 2, 255 to 128, 300 to 256, and 0 and -4 to 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        Open(2, 1);
        model.ctl.samples = c.samples;
        model.ctl.stacks = c.stacks;
        ASSERT_EQ(model.OnOK(), ParamDlgModel::OkResult::Stored);
        for (int ch : {0, 1}) {
            EXPECT_EQ(ctl.Param(2, ch).m_nSamples, c.expectSamples);
            EXPECT_EQ(ctl.Param(2, ch).m_nStacks, c.expectStacks);
        }
    }
}

TEST_F(ParamRules, OkAndPresetOnChannelTwoWriteTheSlotWideValuesToBothRecords) {
    ps().m_nTrigType = 0x80;
    ctl.Param(2, 0).m_nSamples = 512;
    ctl.Param(2, 0).m_nStacks = 8;
    ctl.Param(2, 1).m_nSamples = 100;  // channel 1's own values are not what the start programs
    ctl.Param(2, 1).m_nStacks = 64;
    ctl.Param(2, 1).m_nSignalPos = 3000;
    Open(2, 1);
    // Samples and stacks are shown from channel 0's record, and the signal position from channel
    // 1's own.
    EXPECT_EQ(model.ctl.samples, "512");  // shown from channel 0's record
    EXPECT_EQ(model.ctl.stacks, "8");
    EXPECT_EQ(model.ctl.signalPos, "3000");
    model.OnFreqStepsSlider(4);
    // Slider 3 means 8 stacks, the same as channel 0's stored value.
    model.OnStacksSlider(3);
    model.OnSelChangeRamp(2);
    model.ctl.emSensor = true;
    model.ctl.trigInterval = "0.25";
    model.ctl.samples = "700";
    ASSERT_EQ(model.OnOK(), ParamDlgModel::OkResult::Stored);
    for (int ch : {0, 1}) {
        SCOPED_TRACE(ch);
        const CMeasParam& p = ctl.Param(2, ch);
        EXPECT_EQ(p.m_nSamples, 700);
        EXPECT_EQ(p.m_nStacks, 8);
        EXPECT_EQ(p.m_nFreqSteps, model.m_nFreqSteps);
        EXPECT_EQ(p.m_nRampIndex, 2);
        EXPECT_TRUE(p.m_bEmSensor);
        EXPECT_DOUBLE_EQ(p.m_dTimeInterval, 0.25);
    }
    EXPECT_EQ(ctl.Param(2, 0).m_strName, "New preset");  // name and signal position stay per channel
    // Only the channel the dialog was opened on gets the user tag.
    EXPECT_EQ(ctl.Param(2, 1).m_strName, "[User] New preset");
    EXPECT_EQ(ctl.Param(2, 0).m_nSignalPos, 2048);

    // The preset takes the interval typed after opening, and both records the slot-wide values.
    Open(2, 1);
    model.ctl.trigInterval = "0.75";
    // 301 becomes 302 in the preset and in both records. The preset also keeps the interval typed
    // after opening, 0.75.
    model.ctl.samples = "301";
    entered = "Mine";
    const int presets = ps().PresetCount();
    ASSERT_TRUE(model.OnSaveAsPreset());
    ASSERT_EQ(ps().PresetCount(), presets + 1);
    EXPECT_DOUBLE_EQ(ps().PresetAt(presets)->m_dTimeInterval, 0.75);
    EXPECT_EQ(ps().PresetAt(presets)->m_nSamples, 302);
    EXPECT_EQ(ctl.Param(2, 1).m_strName, "Mine");
    // The new preset's name goes to the opened channel, which is also enabled.
    EXPECT_TRUE(ctl.Param(2, 1).m_bEnabled);
    for (int ch : {0, 1}) {
        EXPECT_EQ(ctl.Param(2, ch).m_nSamples, 302);
        EXPECT_DOUBLE_EQ(ctl.Param(2, ch).m_dTimeInterval, 0.75);
    }
    EXPECT_EQ(ctl.Param(2, 0).m_strName, "New preset");

    entered.reset();  // the entry cancelled
    // With no name entered nothing is saved, and the preset count stays the same.
    EXPECT_FALSE(model.OnSaveAsPreset());
    EXPECT_EQ(ps().PresetCount(), presets + 1);
}

TEST_F(ParamRules, AFieldThatFailsAtOkStoresNothing) {
    struct Case {
        const char* samples;
        const char* stacks;
        const char* separation;
        const char* message;
        ParamField field;
    } cases[] = {{"abc", "2", "1", "Enter an integer.", ParamField::Samples},
                 {"", "2", "1", "Enter an integer.", ParamField::Samples},
                 {"400", "nan", "1", "Enter an integer.", ParamField::Stacks},
                 {"400", "2", "inf", "Enter a number.", ParamField::Separation},
                 {"400", "2", "nan", "Enter a number.", ParamField::Separation},
                 {"400", "2", "1e300", "Enter a number.", ParamField::Separation}};
    // Each case makes one field fail. OK posts exactly one notice naming the kind of value
    // expected, reports that field, and changes nothing in the record, even though a valid
    // interval of 9 is typed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Open(0, 0);
        const CMeasParam before = ctl.Param(0, 0);
        ctl.notices.Clear();
        model.ctl.samples = c.samples;
        model.ctl.stacks = c.stacks;
        model.ctl.separation = c.separation;
        model.ctl.trigInterval = "9";
        EXPECT_EQ(model.OnOK(), ParamDlgModel::OkResult::FieldFailed);
        EXPECT_EQ(model.FailedField(), c.field);
        ASSERT_EQ(ctl.notices.Count(), 1u);
        EXPECT_EQ(ctl.notices.Notices()[0].text, c.message);
        EXPECT_EQ(ctl.Param(0, 0).m_nSamples, before.m_nSamples);
        EXPECT_DOUBLE_EQ(ctl.Param(0, 0).m_dTimeInterval, before.m_dTimeInterval);
        EXPECT_FLOAT_EQ(ctl.Param(0, 0).m_fAntSeparation, before.m_fAntSeparation);
    }
}

TEST_F(ParamRules, PreviewMappingAndPointer) {
    // Sample values from -32768 to 32767 are spread over 200 pixels: the minimum maps to 0, zero
    // to 100 and the maximum to 199.
    EXPECT_EQ(PreviewX(-32768, 200), 0);
    EXPECT_EQ(PreviewX(0, 200), 100);
    EXPECT_EQ(PreviewX(32767, 200), 199);

    ctl.Param(0, 0).m_nSamples = 1000;
    Open(0, 0);
    // The preview shows half the samples, so 1000 gives 500.
    EXPECT_EQ(model.PreviewSamples(), 500);
    const auto pts = model.PreviewPolyline(200, 400);
    ASSERT_EQ(pts.size(), 501u);  // the start and 500 segments
    EXPECT_EQ(pts[0].y, 0);
    EXPECT_EQ(pts[1].y, 0);
    // Point i for i from 1 lies at 400 x (i - 1) / 500, so pts[1] is at 0 and pts[500] at 400 x
    // 499 / 500.
    EXPECT_EQ(pts[500].y, 400 * 499 / 500);

    // 30 of 500 samples in 400 pixels gives 30 x 400 / 500 = 24. A negative time zero maps above
    // the area, and zero samples or zero height give no pointer.
    EXPECT_EQ(PointerY(30, 500, 400), 24);
    EXPECT_EQ(PointerY(-10, 500, 400), -8);  // dragged above the area
    EXPECT_FALSE(PointerY(30, 0, 400));
    EXPECT_FALSE(PointerY(30, 500, 0));

    // A drag follows the mouse beyond the area; with no samples it changes nothing.
    EXPECT_FALSE(model.OnPreviewPress(5, 10, 410));  // outside
    // In an area from 10 to 410, pixel 110 gives (110 - 10) x 500 / 400 = 125. A move to -90 gives
    // -125, and a move far past the area is clamped to INT16_MAX.
    EXPECT_TRUE(model.OnPreviewPress(110, 10, 410));
    EXPECT_EQ(model.m_nTimeZero, 125);
    EXPECT_TRUE(model.OnPreviewMove(-90, 10, 410));
    EXPECT_EQ(model.m_nTimeZero, -125);
    EXPECT_TRUE(model.OnPreviewMove(1000000, 10, 410));
    EXPECT_EQ(model.m_nTimeZero, INT16_MAX);
    model.OnPreviewRelease();
    // After release, moves are ignored.
    EXPECT_FALSE(model.OnPreviewMove(200, 10, 410));
    ctl.Param(0, 0).m_nSamples = 0;
    EXPECT_FALSE(model.OnPreviewPress(110, 10, 410));
    EXPECT_FALSE(model.OnPreviewMove(300, 10, 10));
    // With no samples, the polyline holds only its start point.
    EXPECT_TRUE(model.PreviewPolyline(200, 400).size() == 1u);
}

// A trace of c zero samples with a pulse of five samples from sample k on.
std::vector<int16_t> PulseTrace(int c, int k, int16_t peak) {
    // The pulse is cut at the trace's end when k + 5 passes c.
    std::vector<int16_t> t(c, 0);
    for (int i = k; i < std::min(c, k + 5); ++i) t[i] = peak;
    return t;
}

TEST_F(ParamRules, SearchOverScriptedTraces) {
    // pisOn true lets the search request traces, which here come from the scripted queue.
    ctl.state.pisOn = true;
    ctl.Param(0, 0).m_nSamples = 400;
    ctl.Param(0, 0).m_nFreqSteps = 2;
    Open(0, 0);
    // The pair (99, 100) averages 15000; less the mean of 375 it passes 2000 first at k = 100.
    scripted.push_back(PulseTrace(400, 100, 30000));
    ASSERT_TRUE(model.OnSearchSignalPosition());
    // The crossing at 100 moves the position down by 100 + 1 - 30 = 71 steps of 2 from 65000, to
    // 64858, and the slider is set to match.
    EXPECT_EQ(model.m_nSignalPos, 65000 - 71 * 2);
    EXPECT_EQ(model.m_nTimeZero, 30);
    EXPECT_EQ(model.ctl.sliderSignalPos, 64858);
    EXPECT_EQ(ctl.Param(0, 0).m_nSignalPos, 2048);  // the record restored
    EXPECT_EQ(ctl.Param(0, 0).m_nStacks, 2);

    ctl.Param(0, 0).m_nFreqSteps = 32;
    // The crossing at k = 1 lies before time zero, so k + 1 - 30 = -28 moves the position up
    // rather than down.
    scripted.push_back(PulseTrace(400, 1, 30000));
    ASSERT_TRUE(model.OnSearchSignalPosition());
    EXPECT_EQ(model.m_nSignalPos, 65535);  // 65000 + 28 x 32, clamped

    // Nothing found: position and time zero stay.
    ctl.Param(0, 0).m_nFreqSteps = 100;
    model.m_nTimeZero = 7;
    // The queue is now empty, so no scripted trace arrives and nothing is found. With 400 x 100 =
    // 40000 per pass, only two positions are tried before the next one would be negative.
    requests = 0;
    EXPECT_FALSE(model.OnSearchSignalPosition());
    EXPECT_EQ(requests, 2);  // 65000 and 25000
    EXPECT_EQ(model.m_nSignalPos, 65535);
    EXPECT_EQ(model.m_nTimeZero, 7);
    EXPECT_EQ(ctl.notices.Count(), 0u);
}

}  // namespace
}  // namespace gpr::test
