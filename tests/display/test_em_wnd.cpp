// The sensor window: where it opens, the two curves over the view's traces, and its place kept on close.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPointer>

#include <random>

#include "display/em_wnd.h"
#include "memory_profile_store.h"
#include "model/app_state.h"
#include "temp_dir.h"
#include "test_app_state.h"
#include "view_fixture.h"

namespace gpr {
namespace {

TEST(SensorWindowPlace, StoredRectanglesOnA1920By1080Screen) {
    // The cases show the following rules. A rectangle wholly past the right or bottom edge is
    // moved back so its far edge sits 32 px inside, so 5000..5200 becomes 1688..1888. One wholly
    // to the left or above is moved to touch that edge, and one that still overlaps the screen is
    // kept. An empty or inverted one takes the default size. A dimension larger than the screen's
    // is cut to it.
    const IntRect screen{0, 0, 1920, 1080};
    struct Case {
        const char* what;
        IntRect stored, placed;
    } cases[] = {
        {"defaults", kSensorWindowDefault, {100, 100, 300, 500}},
        {"right of the screen", {5000, 100, 5200, 500}, {1688, 100, 1888, 500}},
        {"below the screen", {100, 3000, 300, 3400}, {100, 648, 300, 1048}},
        {"at the right edge", {1920, 100, 2120, 500}, {1688, 100, 1888, 500}},
        {"partly off: kept", {1800, 100, 2000, 500}, {1800, 100, 2000, 500}},
        {"empty", {100, 100, 100, 500}, {100, 100, 300, 500}},
        {"inverted", {300, 500, 100, 100}, {100, 100, 300, 500}},
        {"wholly left", {-5000, 100, -4800, 500}, {0, 100, 200, 500}},
        {"wholly above", {100, -900, 300, -500}, {100, 0, 300, 400}},
        {"wider than the screen", {-10, 0, 5000, 400}, {-10, 0, 1910, 400}},
        {"huge", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 1920, 1080}},
    };
    for (const auto& c : cases) EXPECT_EQ(PlaceSensorWindow(c.stored, screen, 32), c.placed) << c.what;
}

TEST(SensorWindowPlace, RandomRectanglesAndScreensAlwaysLeaveAWindowOnTheScreen) {
    std::mt19937 rng(19);
    // Full-range values can overflow width and height arithmetic, while the two narrower ranges
    // produce rectangles that land near or on the screen.
    auto any = [&] {
        switch (rng() % 3) {
            case 0: return static_cast<int>(rng());  // anything
            case 1: return static_cast<int>(rng() % 8000) - 4000;
            default: return static_cast<int>(rng() % 3000);
        }
    };
    for (int i = 0; i < 20000; ++i) {
        const int sx = static_cast<int>(rng() % 400) - 200, sy = static_cast<int>(rng() % 400) - 200;
        // Screens start at offsets from -200 to 199 and are always at least 1 px wide and tall.
        const IntRect screen{sx, sy, sx + 1 + static_cast<int>(rng() % 4000), sy + 1 + static_cast<int>(rng() % 3000)};
        const IntRect stored{any(), any(), any(), any()};
        const IntRect r = PlaceSensorWindow(stored, screen, 32);
        ASSERT_GT(r.Width(), 0) << i;
        ASSERT_GT(r.Height(), 0) << i;
        ASSERT_LE(r.Width(), screen.Width()) << i;
        ASSERT_LE(r.Height(), screen.Height()) << i;
        // A strictly positive overlap on both axes means some part of the window lies on the
        // screen.
        ASSERT_GT(std::min(r.right, screen.right), std::max(r.left, screen.left)) << i;
        ASSERT_GT(std::min(r.bottom, screen.bottom), std::max(r.top, screen.top)) << i;
    }
}

TEST(SensorCurves, PointsFollowTheVisibleTraces) {
    // Both finite cases fit base + value × height / 10, truncated toward zero. For example, 1.176
    // × 40 = 47.04 gives 247, and -0.477 × 40 gives -19, so 181. An infinite value stays on the
    // base line.
    EXPECT_EQ(SensorY(200, 400, 1.176f), 247);
    EXPECT_EQ(SensorY(200, 400, -0.477f), 181);
    EXPECT_EQ(SensorY(200, 400, std::numeric_limits<float>::infinity()), 200);

    std::vector<int> asked;
    // One point is produced per trace and pixel column. Here 200 traces remain after trace 100,
    // fewer than the 500 px of width, so x runs from 0 to 199 and zero values sit at the middle
    // row 200.
    const auto pts = SensorPolyline({0, 0, 500, 400}, 100, 300, [&](int t) {
        asked.push_back(t);
        return 0.0f;
    });
    ASSERT_EQ(pts.size(), 200u);
    EXPECT_EQ(pts.front(), (IntPoint{0, 200}));
    EXPECT_EQ(pts.back().x, 199);
    EXPECT_EQ(asked.front(), 100);
    EXPECT_EQ(asked.back(), 299);

    // Window narrower than the traces left; a first trace past the count; no traces; a window 0 px wide.
    EXPECT_EQ(SensorPolyline({0, 0, 50, 10}, 100, 300, [](int) { return 0.f; }).size(), 50u);
    // A first trace at or past the count, a zero count, a zero width or a negative first trace
    // each give no points.
    for (auto [first, count, w] : {std::tuple{400, 300, 500}, {0, 0, 500}, {0, 300, 0}, {-5, 300, 500}})
        EXPECT_TRUE(SensorPolyline({0, 0, w, 10}, first, count, [](int) { return 0.f; }).empty()) << first;
}

struct SensorWindowTest : ::testing::Test {
    test::TempDir dir;
    // Settings written while the window opens and closes go under the temporary folder.
    test::ScopedEnv config{"XDG_CONFIG_HOME", dir.Path() + "/config"};
    std::unique_ptr<CAppState> app;
    MemoryProfileStore profile;
    test::FakeViewState viewState;
    test::FakeViewDocument doc;
    std::unique_ptr<CDK_RX5View> view;
    bool haveView = true;
    int closed = 0;

    void SetUp() override {
        app = test::MakeTestAppState(dir);
        view = std::make_unique<CDK_RX5View>(&viewState, &doc);
    }
    CEM_Wnd* Open() {
        CEM_Wnd::Links l;
        l.app = app.get();
        l.profile = &profile;
        // Setting haveView to false makes the window see no active view.
        l.activeView = [this]() -> const CDK_RX5View* { return haveView ? view.get() : nullptr; };
        l.onClosed = [this] { ++closed; };
        return new CEM_Wnd(nullptr, l);
    }
};

TEST_F(SensorWindowTest, PaintsTheSlotsCurvesOrWhiteWithoutAView) {
    // The curves come from the first sensor slot of the application's radar data.
    CEmSensorData& em = app->m_radarData.m_emSensor[0];
    // 50 sets for 300 traces: the curves read past the sets as zero, never out of range.
    for (int i = 0; i < 50; ++i) {
        em.m_values1.push_back(int16_t(1000 + 40 * i));
        em.m_values2.push_back(int16_t(-1000));
        em.m_values3.push_back(0);
        em.m_values4.push_back(int16_t(i));
    }
    // The traces the view shows are bounded by the first channel's last trace.
    app->m_radarData.m_channel[0][0].m_nLastTrace = 300;
    view->m_nFirstTrace = 0;
    QPointer<CEM_Wnd> w = Open();
    w->resize(400, 200);
    const QImage img = w->grab().toImage();
    int red = 0, green = 0, other = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c == QColor(255, 0, 0)) ++red;
            else if (c == QColor(0, 255, 0)) ++green;
            else if (c != Qt::white && c != Qt::black) ++other;
        }
    EXPECT_GT(red, 40);
    EXPECT_GT(green, 40);
    EXPECT_EQ(other, 0);
    // Red (log10 of positive differences) lies below the zero line, green above it.
    EXPECT_EQ(img.pixelColor(10, 100 + SensorY(0, 200, em.SmoothedDiff13(10))), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(10, 100 + SensorY(0, 200, em.SmoothedDiff24(10))), QColor(0, 255, 0));
    EXPECT_EQ(img.pixelColor(399, 100), QColor(0, 0, 0));

    haveView = false;
    // Without an active view the whole window is white, checked every 7 px.
    const QImage white = w->grab().toImage();
    for (int y = 0; y < white.height(); y += 7)
        for (int x = 0; x < white.width(); x += 7) ASSERT_EQ(white.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
    w->close();
    // The window is deleted after it closes, and onClosed runs exactly once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(closed, 1);
}

TEST_F(SensorWindowTest, OpensAtTheDefaultsAndKeepsTheNormalRectangleWhenClosedMaximised) {
    QPointer<CEM_Wnd> w = Open();
    // The default stored rectangle (100, 100)–(300, 500) opens as position and size 100, 100, 200
    // × 400.
    EXPECT_EQ(w->geometry(), QRect(100, 100, 200, 400));
    w->setGeometry(150, 120, 220, 180);
    w->showMaximized();
    QCoreApplication::processEvents();
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    // The normal rectangle from before maximising is what gets stored: 150 + 220 and 120 + 180
    // give the right and bottom edges 370 and 300.
    EXPECT_EQ(CEM_Wnd::StoredRect(profile), (IntRect{150, 120, 370, 300}));
    QPointer<CEM_Wnd> again = Open();
    EXPECT_EQ(again->geometry(), QRect(150, 120, 220, 180));
    // This window was never closed, so it is deleted here to avoid outliving the fixture.
    delete again.data();
}

}  // namespace
}  // namespace gpr
