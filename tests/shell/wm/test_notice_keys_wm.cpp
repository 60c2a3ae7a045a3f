// A notice stands while a recording runs, under a window manager as on a field laptop: the operator's
// marker keys and F6 still reach the recording, and the notice is still answered with Enter once focused.
#include "sim_app_fixture.h"  // first: the simulator's headers come before Qt's

#include <QApplication>
#include <QMessageBox>
#include <QWindow>

#include "acquisition/link/driver.h"
#include "resources/command_ids.h"
#include "shell/main_frame.h"
#include "wm_display.h"

using namespace gpr;
using namespace gpr::test;

namespace {
constexpr int kSamples = 128;

struct NoticeUnderWm : SimFixture {
    bool StartApp() {
        auto s = RealTimeSetup(dir.Path() + "/data", {{0, 0}}, kSamples, 0.004);
        s.showWindow = true;
        s.splashMs = 0;
        if (!Start(s) || !app->AppState().pisOn) return false;
        // The program's own boxes: a notice stands as the operator sees it.
        dialogs.Answer(DialogId::MessageBox, [](DialogRequest& r) { return r.show(r.parent); });
        return true;
    }
    int Traces() {
        ScopedLock lk(app->AppState().m_pLockTraceData);
        return app->AppState().m_radarData.Channel(0, 0).m_nLastTrace;
    }
    size_t Markers() { return app->AppState().m_radarData.m_markers[0][0].m_markers.size(); }
    int UnitStops() {
        int n = 0;
        for (const auto& c : sim->unit->Commands()) n += c.cmd == CMD_STOP_MEASUREMENT;
        return n;
    }
    QMessageBox* StandingBox() {
        const auto shown = app->MainFrame()->findChildren<QMessageBox*>();
        return shown.size() == 1 ? shown[0] : nullptr;
    }
};

TEST_F(NoticeUnderWm, MarkerKeyAndF6ReachTheRecordingWhileANoticeStands) {
    if (WmDisplay().empty()) GTEST_SKIP() << WmMissing();
    ASSERT_TRUE(StartApp());
    CMainFrame* frame = app->MainFrame();
    frame->activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == frame; }, kPumpBoundMs));
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_START));
    ASSERT_TRUE(PumpUntil([&] { return Traces() >= 20; }, kPumpBoundMs));

    // As the recording's own notices come: posted from the worker.
    app->Notifier().PostText("Measurement error (code 01)");
    ASSERT_TRUE(PumpUntil(
        [&] {
            QMessageBox* box = StandingBox();
            return box && box->windowHandle() && box->windowHandle()->isExposed();
        },
        kPumpBoundMs));
    // Mapped by the window manager, which has made its choice of focus by then; the keys come after it.
    ASSERT_TRUE(TypeKeys({"1"}));
    ASSERT_TRUE(PumpUntil([&] { return Markers() == 1; }, kPumpBoundMs)) << "marker key 1 was lost";
    EXPECT_EQ(app->AppState().m_radarData.m_markers[0][0].m_markers[0].m_nType, 1);
    ASSERT_TRUE(TypeKeys({"F6"}));
    ASSERT_TRUE(PumpUntil([&] { return !app->AppState().m_bMeasuring && UnitStops() == 1; }, kPumpBoundMs))
        << "F6 did not stop the unit";
    EXPECT_EQ(app->Notifier().StandingCount(), 1u);
    EXPECT_EQ(QApplication::activeWindow(), frame);

    // The operator focuses the notice: a marker key still marks (the next recording), Enter answers it.
    QMessageBox* box = StandingBox();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_START_NEW));
    ASSERT_TRUE(PumpUntil([&] { return app->AppState().m_bMeasuring && Traces() >= 20; }, kPumpBoundMs));
    box->activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == box; }, kPumpBoundMs));
    ASSERT_TRUE(TypeKeys({"2"}));
    ASSERT_TRUE(PumpUntil([&] { return Markers() == 1 && app->AppState().m_radarData.m_markers[0][0].m_markers[0].m_nType == 2; }, kPumpBoundMs));
    ASSERT_TRUE(TypeKeys({"Return"}));
    ASSERT_TRUE(PumpUntil([&] { return app->Notifier().StandingCount() == 0; }, kPumpBoundMs));
}

}  // namespace
