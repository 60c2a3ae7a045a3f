// The workload bar: what its model makes of the counters, the fix and the units, and what the bar paints,
// where it sits, what its slider does and who refreshes it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QToolBar>
#include <climits>
#include <clocale>
#include <cmath>
#include <limits>

#include "app_fixture.h"
#include "model/app_state.h"
#include "platform/ui_post.h"
#include "positioning/gps_app.h"
#include "resources/command_ids.h"
#include "shell/dk_rx5_doc.h"
#include "shell/workload.h"

using namespace gpr;
using gpr::test::AppFixture;
using gpr::test::PumpUntil;
using gpr::test::RefreshCounter;

namespace {

// Each test gets its own temporary folder for the state's logs, a CAppState built on it and a
// fresh model, which is fed either field by field or through Update from that state.
struct WorkloadModelTest : ::testing::Test {
    gpr::test::TempDir dir;
    std::unique_ptr<CAppState> app = [this] {
        CAppState::Setup s;
        s.logBaseFolder = dir.Path();
        return std::make_unique<CAppState>(s);
    }();
    WorkloadModel m;
};

}  // namespace

namespace gpr {
void PrintTo(Rgb c, std::ostream* os) { *os << int(c.r) << "," << int(c.g) << "," << int(c.b); }
}  // namespace gpr

TEST_F(WorkloadModelTest, BatteryGaugeFractionsAndColours) {
    struct Case {
        int battery;
        bool connected;
        int fill;  // of a 100-pixel box
        Rgb colour;
    };
    // The fill is the box's fraction rounded down, so 432, with fraction 0.789, fills 78 of 100
    // pixels. Neighbouring readings pin the colour steps: 433 is green and 432 yellow, 406 yellow
    // and 405 red. Extreme readings clamp to 0 or 100, and a disconnected unit fills nothing while
    // its colour stays green.
    const Case cases[] = {
        {600, true, 100, kWorkloadGreen},  {433, true, 80, kWorkloadGreen},  {432, true, 78, kWorkloadYellow},
        {406, true, 50, kWorkloadYellow},  {405, true, 48, kWorkloadRed},    {300, true, 0, kWorkloadRed},
        {361, true, 0, kWorkloadRed},      {451, true, 100, kWorkloadGreen}, {INT_MAX, true, 100, kWorkloadGreen},
        {INT_MIN, true, 0, kWorkloadRed},  {600, false, 0, kWorkloadGreen},
    };
    for (const Case& c : cases) {
        m.m_nBattery = c.battery;
        m.m_bConnected = c.connected;
        EXPECT_EQ(m.BatteryFillWidth(100), c.fill) << c.battery;
        EXPECT_EQ(m.BatteryColour(), c.colour) << c.battery;
    }
    m.m_nBattery = 432;
    EXPECT_DOUBLE_EQ(m.BatteryFraction(), 0.789);
}

TEST_F(WorkloadModelTest, TheFullestUsedSlotLightsTheSegments) {
    CMeasParamSet& p = app->m_measParams;
    for (auto& slot : p.m_param)
        for (auto& c : slot) c.m_bEnabled = false;
    struct Case {
        int workload, interval;
        int lit;
    };
    // Lit segments are the workload over the interval times 15, rounded down and clamped: 46/100
    // gives 6.9, so 6; 47/100 gives 7.05, so 7; 80/100 gives 12; 120/100 and INT_MAX/1 stop at 15;
    // a negative load gives 0.
    const Case cases[] = {{46, 100, 6}, {47, 100, 7}, {80, 100, 12}, {120, 100, 15},
                          {-50, 100, 0}, {INT_MAX, 1, 15}, {5, 0, 0}};  // interval 0: never started
    for (const Case& c : cases) {
        // Slot 2 is in use through its channel 1; slot 5 carries a full load, but none of its
        // channels is enabled, so it is ignored until after the loop.
        p.m_param[2][1].m_bEnabled = true;
        app->m_nWorkload[2] = c.workload;
        app->m_nTraceInterval[2] = c.interval;
        // A fuller slot that is not in use does not count.
        app->m_nWorkload[5] = 100;
        app->m_nTraceInterval[5] = 1;
        m.Update(*app);
        EXPECT_EQ(m.LitSegments(), c.lit) << c.workload << "/" << c.interval;
    }
    // With a second used slot the larger one shows.
    p.m_param[5][0].m_bEnabled = true;
    // Enabling one channel of slot 5 brings in its 100/1 load, which clamps to all 15 segments.
    m.Update(*app);
    EXPECT_EQ(m.LitSegments(), 15);

    // At 0.80, the 12 lit segments are coloured by position: the first 7 green, the next 5 yellow,
    // and the 3 unlit ones grey. The last segment turns red once the load reaches 1.0.
    m.m_fWorkload = 0.80f;
    std::vector<Rgb> colours;
    for (int i = 0; i < 15; ++i) colours.push_back(m.SegmentColour(i));
    const std::vector<Rgb> expected = {kWorkloadGreen,  kWorkloadGreen,  kWorkloadGreen,  kWorkloadGreen,
                                       kWorkloadGreen,  kWorkloadGreen,  kWorkloadGreen,  kWorkloadYellow,
                                       kWorkloadYellow, kWorkloadYellow, kWorkloadYellow, kWorkloadYellow,
                                       kStockGrey,      kStockGrey,      kStockGrey};
    EXPECT_EQ(colours, expected);
    m.m_fWorkload = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(m.LitSegments(), 0);
    m.m_fWorkload = std::numeric_limits<float>::infinity();
    EXPECT_EQ(m.LitSegments(), 15);
    m.m_fWorkload = 1.0f;
    EXPECT_EQ(m.SegmentColour(14), kWorkloadRed);
}

TEST_F(WorkloadModelTest, SegmentEdgesShareAPixel) {
    for (int width : {150, 151}) {
        int prevRight = 3;
        for (int i = 0; i < 15; ++i) {
            // Each right edge is start + (i + 1) × width / 15 in integer division, and each left
            // edge is one pixel before the previous right edge, so neighbours share a border pixel
            // and the last edge lands on start + width. For 151 pixels and i = 2, the right edge
            // is 453 / 15 = 30 and the left edge is 302 / 15 − 1 = 19.
            const auto [left, right] = WorkloadModel::SegmentEdges(3, width, i);
            EXPECT_EQ(right, 3 + (i + 1) * width / 15) << width << " " << i;
            EXPECT_EQ(left, i == 0 ? 3 : prevRight - 1) << width << " " << i;
            prevRight = right;
        }
        EXPECT_EQ(prevRight, 3 + width);
    }
    // 151 pixels: the third segment ends at 30 (453 / 15), not 30.2 rounded elsewhere.
    EXPECT_EQ(WorkloadModel::SegmentEdges(0, 151, 2), std::make_pair(19, 30));
}

TEST_F(WorkloadModelTest, PositionTextFollowsTheTriggerAndTheUnit) {
    struct Case {
        uint8_t trig;
        const char* units;
        double pos;
        const char* text;
    };
    const Case cases[] = {
        {0, "F", 1.5, "1.50 ft"},   {0, "I", 1.5, "1.50 in"},   {0, "M", 1.5, "1.50 m"},     {0, "f", 1.5, "1.50 m"},
        {0x80, "I", 2.0, "2.00 s"}, {0xFE, "F", 2.0, "2.00 s"}, {0xFF, "I", 2.0, "2.00 in"}, {0xFF, "", 2, "2.00 m"},
        {0, "", std::numeric_limits<double>::infinity(), "inf m"},
        {0x80, "", std::nan(""), "nan s"},
    };
    for (const Case& c : cases) {
        m.m_nTrigType = c.trig;
        m.m_strUnits = c.units;
        m.m_dPosition = c.pos;
        EXPECT_EQ(m.PositionText(), c.text) << int(c.trig) << c.units;
    }
}

TEST_F(WorkloadModelTest, UpdateComputesThePositionOfTheMode) {
    CMeasParamSet& p = app->m_measParams;
    p.m_nCurSlot = 1;
    p.m_nCurChannel = 1;
    p.m_nTrigType = 0x80;
    // Time trigger: 100 positions × 0.125 gives 12.50 s.
    p.m_param[1][1].m_dTimeInterval = 0.125;
    app->m_nTimePosition = 100;
    m.Update(*app);
    EXPECT_EQ(m.PositionText(), "12.50 s");
    // Wheel: sign x count x the slot's first-channel header interval, in the display unit.
    p.m_nTrigType = 0;
    p.m_strUnits = "F";
    // Wheel trigger: −1 × 10 × 0.3048 = −3.048, shown in feet as −10.00. The interval is taken
    // from channel 0 of the current slot, not from the current channel 1.
    app->m_nWheelSign = -1;
    app->m_nPosition = 10;
    app->m_radarData.Channel(1, 0).m_dInterval = 0.3048;
    m.Update(*app);
    EXPECT_NEAR(m.m_dPosition, -10.0, 1e-5);
    EXPECT_EQ(m.PositionText(), "-10.00 ft");
}

TEST_F(WorkloadModelTest, GpsTexts) {
    // Update copies the port state from the application, so with no port open both coordinates
    // read Off. even after a fix is stored.
    m.Update(*app);  // no port: recording off
    EXPECT_EQ(m.LatitudeText(), "Off.");
    EXPECT_EQ(m.LongitudeText(), "Off.");
    GpsFix fix;
    fix.latitude = 45.0;
    fix.longitude = 12.5;
    fix.ns = "S";
    fix.ew = "W";
    StoreCurrentFix(*app, fix);
    m.Update(*app);
    EXPECT_EQ(m.LatitudeText(), "Off.");  // off whatever the fix
    // Setting the open flag on the model alone is enough: S and W make the stored fix negative,
    // printed with seven decimals, and a latitude of exactly 0 turns both texts into No Fix.
    m.m_bGpsOpen = true;
    EXPECT_EQ(m.LatitudeText(), "-45.0000000");
    EXPECT_EQ(m.LongitudeText(), "-12.5000000");
    m.m_dLat = 0.0;
    EXPECT_EQ(m.LatitudeText(), "No Fix");
    EXPECT_EQ(m.LongitudeText(), "No Fix");
    m.m_dLat = std::numeric_limits<double>::infinity();
    EXPECT_EQ(m.LatitudeText(), "inf");
}

TEST_F(WorkloadModelTest, NumbersIgnoreACommaDecimalLocale) {
    // The texts are taken and the old locale restored before any check, so a failing expectation
    // cannot leave the comma locale set for later tests.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 not generated (scripts/setup)";
    m.m_dPosition = 12.5;
    m.m_bGpsOpen = true;
    m.m_dLat = 1.25;
    const std::string pos = m.PositionText(), lat = m.LatitudeText();
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(pos, "12.50 m");
    EXPECT_EQ(lat, "1.2500000");
}

// ---- the bar in the frame, offscreen ----

namespace {

// Converts one pixel of the grabbed image to an Rgb, so it compares directly with the workload
// colour constants.
Rgb PixelAt(const QImage& img, QPoint p) {
    const QColor c = img.pixelColor(p);
    return Rgb{uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())};
}
}  // namespace

TEST_F(AppFixture, TheBarSitsInItsOwnToolbarThatCannotBeHidden) {
    CWorkload* bar = app->MainFrame()->WorkloadBar();
    ASSERT_NE(bar, nullptr);
    auto* tb = qobject_cast<QToolBar*>(bar->parentWidget());
    ASSERT_NE(tb, nullptr);
    EXPECT_EQ(app->MainFrame()->toolBarArea(tb), Qt::TopToolBarArea);
    EXPECT_EQ(tb->allowedAreas(), Qt::TopToolBarArea | Qt::BottomToolBarArea);
    std::unique_ptr<QMenu> menu(app->MainFrame()->createPopupMenu());
    ASSERT_NE(menu, nullptr);
    for (QAction* a : menu->actions()) {
        if (a == tb->toggleViewAction()) {
            EXPECT_FALSE(a->isVisible());
        }
    }
    // The slider: 1..50, page 2, no ticks, at the loaded gain.
    QSlider* s = bar->GainSlider();
    EXPECT_EQ(s->minimum(), 1);
    EXPECT_EQ(s->maximum(), 50);
    EXPECT_EQ(s->pageStep(), 2);
    EXPECT_EQ(s->tickPosition(), QSlider::NoTicks);
    EXPECT_EQ(s->value(), 11);
}

TEST_F(AppFixture, TheBarPaintsBlackBoxesSegmentsAndBattery) {
    CWorkload* bar = app->MainFrame()->WorkloadBar();
    CAppState& st = app->AppState();
    for (auto& slot : st.m_measParams.m_param)
        for (auto& c : slot) c.m_bEnabled = false;
    st.m_measParams.m_param[0][0].m_bEnabled = true;
    st.m_nWorkload[0] = 50;
    st.m_nTraceInterval[0] = 100;  // 0.5: 7 segments lit
    st.m_nBattery = 420;           // 0.656: yellow
    app->PollThread()->Stop();     // it would find no unit and clear the flag
    st.pisOn = true;
    // The bar is sized to its hint and rendered offscreen by grab, so pixel positions come from
    // BoxRect rather than from a shown window.
    bar->resize(bar->sizeHint());
    bar->Update();
    const QImage img = bar->grab().toImage();

    const QRect pos = bar->BoxRect(CWorkload::kPosition);
    EXPECT_EQ(PixelAt(img, pos.topLeft() + QPoint(2, pos.height() / 2)), kWorkloadBlack);
    const QRect w = bar->BoxRect(CWorkload::kWorkload);
    auto segmentCentre = [&](int i) {
        const auto [l, r] = WorkloadModel::SegmentEdges(w.left(), w.width(), i);
        return QPoint((l + r) / 2, w.center().y());
    };
    // 50/100 × 15 = 7.5 lights 7 segments, so segment 3 is green and segment 10 is unlit grey. The
    // battery at 420 fills only the left part of its box in yellow, leaving the right end black.
    EXPECT_EQ(PixelAt(img, segmentCentre(3)), kWorkloadGreen);
    EXPECT_EQ(PixelAt(img, segmentCentre(10)), kStockGrey);
    const QRect b = bar->BoxRect(CWorkload::kBattery);
    EXPECT_EQ(PixelAt(img, QPoint(b.left() + 3, b.center().y())), kWorkloadYellow);
    EXPECT_EQ(PixelAt(img, QPoint(b.right() - 3, b.center().y())), kWorkloadBlack);
    const QRect lat = bar->BoxRect(CWorkload::kLatitude);
    EXPECT_EQ(PixelAt(img, lat.topLeft() + QPoint(2, lat.height() / 2)), kWorkloadBlack);

    st.pisOn = false;  // without a unit the gauge stays black
    bar->Update();
    const QImage off = bar->grab().toImage();
    EXPECT_EQ(PixelAt(off, QPoint(b.left() + 3, b.center().y())), kWorkloadBlack);
}

TEST_F(AppFixture, TheSliderSetsTheGainAndRedrawsOnlyWithADocument) {
    QSlider* s = app->MainFrame()->WorkloadBar()->GainSlider();
    s->setValue(20);
    EXPECT_EQ(app->AppState().m_display.m_nGain, 20);
    auto* doc = static_cast<CDK_RX5Doc*>(app->DocManager()->OnFileNew());
    ASSERT_NE(doc, nullptr);
    int refreshes = 0;
    RefreshCounter counter(refreshes);
    doc->AddView(&counter);
    // Before a document existed the slider only stored the gain; with the counting view attached,
    // one step gives exactly one refresh.
    s->setValue(21);
    EXPECT_EQ(app->AppState().m_display.m_nGain, 21);
    EXPECT_EQ(refreshes, 1);
    doc->RemoveView(&counter);
}

TEST_F(AppFixture, PositionsFixesTheTimerAndF11RefreshTheBar) {
    CWorkload* bar = app->MainFrame()->WorkloadBar();
    CAppState& st = app->AppState();
    st.m_measParams.m_nTrigType = 0x80;
    // Time trigger with an interval of 1.0 on the current channel, so the bar's position equals
    // the time position: 5 gives 5.0.
    st.m_measParams.ParamAt(st.m_measParams.CurSlot(), st.m_measParams.CurChannel())->m_dTimeInterval = 1.0;

    st.m_nTimePosition = 5;
    // Posted messages are delivered by the event loop, hence the pumping until the model shows the
    // new value.
    PostToUi(WM_POSITION);
    EXPECT_TRUE(PumpUntil([&] { return bar->Model().m_dPosition == 5.0; }));

    GpsFix fix;
    fix.latitude = 10.0;
    fix.ns = "N";
    StoreCurrentFix(st, fix);
    PostToUi(WM_GPS_FIX);
    EXPECT_TRUE(PumpUntil([&] { return bar->Model().m_dLat == 10.0; }));

    // F11 (the port cannot open here: its box is answered).
    app->GpsPort().m_strDevice = dir.Path() + "/no-receiver";
    st.m_nTimePosition = 6;
    // The toggle refreshes the bar before Dispatch returns, whether or not the port opens, so the
    // position is checked without pumping.
    app->Router().Dispatch(ID_GPS_PORT_TOGGLE);
    EXPECT_EQ(bar->Model().m_dPosition, 6.0);

    // The frame's timer acts with the unit check on and no measurement on its first tick, or when the
    // connection changed since it last acted.
    st.m_bEnableCuCheck = true;
    // With the poll thread stopped, nothing resets the flag; flipping it makes the connection
    // differ from the timer's last action, so the next tick refreshes the bar to 7.
    app->PollThread()->Stop();
    st.pisOn = !st.pisOn;
    st.m_nTimePosition = 7;
    EXPECT_TRUE(PumpUntil([&] { return bar->Model().m_dPosition == 7.0; }));
}
