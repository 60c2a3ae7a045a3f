// The view on the program's own state record and display store.
#include <gtest/gtest.h>

#include "display/app_view_state.h"
#include "display/rx5_view.h"
#include "model/app_state.h"
#include "recording_notifier.h"
#include "temp_dir.h"
#include "view_fixture.h"

using namespace gpr;
using namespace gpr::test;

namespace {

class AppDocument : public CViewDocument {
public:
    // Delegates the scale factors to the free function on the shared application state.
    explicit AppDocument(CAppState& app) : m_app(app) {}
    Vec2f GetScaleFactors() const override { return gpr::GetScaleFactors(m_app); }
    CAppState& m_app;
};

class ViewOnAppState : public ::testing::Test {
protected:
    ViewOnAppState()
        : m_env("XDG_CONFIG_HOME", m_dir.Path()), app(CAppState::Setup{"", m_dir.Path()}), state(app), doc(app) {
        // Notes go to m_notes for the test's lifetime. The destructor unhooks them before m_notes
        // is destroyed.
        SetNotifier(&m_notes);
        SetDistinctPalette(app.m_display);
        app.m_display.m_nGain = 1;
        // Slot 3, channel 1 is made current with 512 samples. Push fills that same channel.
        app.m_measParams.m_nCurSlot = 3;
        app.m_measParams.m_nCurChannel = 1;
        app.m_measParams.m_param[3][1].m_nSamples = 512;
        view = std::make_unique<CDK_RX5View>(&state, &doc);
        view->resize(800, 600);
    }
    ~ViewOnAppState() override { SetNotifier(nullptr); }

    // Pushes traces 0..count-1 into the current channel's display store; trace t holds value(t).
    void Push(int count, int16_t (*value)(int)) {
        // The push holds the trace-data lock. Each trace is a full kMaxTraceSamples buffer of one
        // value, and m_nLastTrace is set to the count.
        CRadarChannelFile& ch = app.m_radarData.Channel(3, 1);
        ScopedLock lock(app.m_pLockTraceData);
        std::vector<int16_t> samples(kMaxTraceSamples);
        for (int t = 0; t < count; ++t) {
            std::fill(samples.begin(), samples.end(), value(t));
            ASSERT_GE(ch.m_pRing->Push(t, samples.data(), kMaxTraceSamples), 0);
        }
        ch.m_nLastTrace = count;
        ch.m_nSamples = 512;
    }
    QImage Grab() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // This is the palette colour a sample value maps to at the current gain.
    uint32_t Entry(int sample) const { return app.m_display.m_colors[PaletteIndex(sample, app.m_display.m_nGain)]; }

    TempDir m_dir;
    ScopedEnv m_env;
    RecordingNotifier m_notes;
    CAppState app;
    CAppViewState state;
    AppDocument doc;
    std::unique_ptr<CDK_RX5View> view;
};

// 31 values, each in its own palette entry at gain 1.
int16_t ByTrace(int t) { return static_cast<int16_t>(((t % 31) - 15) * 2048 + 512); }

TEST_F(ViewOnAppState, CurrentChannelWithWheelPositionAndMarkers) {
    Push(300, ByTrace);
    app.m_measParams.m_nTrigType = 2;
    app.m_bMeasuring = true;
    app.m_nPosition = -6;
    app.m_nWheelSign = -1;
    app.m_radarData.m_markers[3][1].m_markers = {{100, 0, 5}, {200, 0, 12}};
    const QImage img = Grab();
    EXPECT_EQ(view->m_nFirstTrace, 0);
    // View column 50 + t shows trace t. Column 350, past the 300 pushed traces, shows palette
    // entry 32.
    EXPECT_EQ(Px(img, 50 + 17, 200), Entry(ByTrace(17)));
    EXPECT_EQ(Px(img, 50 + 299, 200), Entry(ByTrace(299)));
    EXPECT_EQ(Px(img, 50 + 300, 200), app.m_display.m_colors[32]);
    // The cursor lands on trace 5 and is drawn red at column 55. Markers at traces 100 and 200
    // show in different colours at row 56.
    EXPECT_EQ(Px(img, 50 + 5, 200), 0xFF0000u);
    EXPECT_EQ(view->m_nCursorTrace, 5);
    EXPECT_EQ(Px(img, 50 + 100, 56), 0xC86432u);
    EXPECT_EQ(Px(img, 50 + 200, 56), 0u);
    EXPECT_EQ(Px(img, 5, 5), 0xFCFC64u);
    EXPECT_EQ(m_notes.Count(), 0u);
}

// While measuring, a view wider than the display store shows the store's zeros for the older traces, never
// the traces of other slots.
TEST_F(ViewOnAppState, WideViewNeverRepeatsTraces) {
    view->resize(2300, 600);  // W 2190
    const int W = 2190, N = 2500;
    Push(N, ByTrace);
    app.m_measParams.m_nTrigType = 0x80;
    app.m_bMeasuring = true;
    const QImage img = Grab();
    // With 2500 traces and 2190 columns, the first trace is 309. Columns before the ring's oldest
    // kept trace show entry 32.
    const int first = N - W - 1;
    ASSERT_EQ(view->m_nFirstTrace, first);
    const int oldest = N - CTraceRing::kDefaultCapacity;
    for (int col = 0; col < oldest - first; ++col) ASSERT_EQ(Px(img, 50 + col, 100), app.m_display.m_colors[32]) << col;
    for (int col = oldest - first; col < W; ++col) ASSERT_EQ(Px(img, 50 + col, 100), Entry(ByTrace(first + col))) << col;
}

TEST_F(ViewOnAppState, ScaleFactorsFollowTheTrigger) {
    CMeasParamSet& mp = app.m_measParams;
    mp.m_param[3][1].m_dTimeInterval = 0.25;
    app.m_radarData.Channel(3, 0).m_dInterval = 0.3048;
    mp.m_strUnits = "F";
    mp.m_nTrigType = 0x80;
    // With trigger 0x80 the spacing is the channel's time interval of 0.25. Trigger 7 gives 1.0.
    EXPECT_FLOAT_EQ(GetTraceSpacing(app), 0.25f);
    mp.m_nTrigType = 7;
    EXPECT_FLOAT_EQ(GetTraceSpacing(app), 1.0f);
    // With no current slot, the spacing is 0, there are no traces, and the grabbed view is white
    // at 300, 300.
    mp.m_nCurSlot = -1;
    EXPECT_EQ(GetTraceSpacing(app), 0.0f);
    EXPECT_EQ(state.TraceCount(), 0);
    EXPECT_EQ(state.GetTrace(0), nullptr);
    // A current channel outside the unit paints background and frame, nothing else.
    const QImage img = Grab();
    EXPECT_EQ(Px(img, 300, 300), 0xFFFFFFu);
}

}  // namespace
