/*
 * Tests the application shell on AppFixture's started, windowless application. The tests check
 * which menu actions are visible or enabled with and without a document, which commands the router
 * handles, the status bar panes and title, and opening and closing documents. They also cover
 * closing on a signal with the recent-file list saved, the document manager refusing files it
 * cannot open, and command states that follow CAppState. Commands go through
 * app->Router().Dispatch, and states are read through Query or through menu actions after
 * UpdateMenus.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QTimer>
#include <csignal>

#include "model/text_helpers.h"
#include "platform/profile_store.h"
#include "resources/command_ids.h"
#include "shell/dk_rx5_app.h"
#include "shell/dk_rx5_doc.h"
#include "shell/main_frame.h"
#include "shell/signal_pipe.h"
#include "app_fixture.h"
#include "temp_dir.h"

using namespace gpr;
using gpr::test::ScopedEnv;
using gpr::test::TempDir;
using gpr::test::AppFixture;
using gpr::test::ExecUntilQuit;

TEST_F(AppFixture, NoiseTestCommandOpensTheNoiseTestThoughNoMenuOffersIt) {
    Ui().UpdateMenus();
    EXPECT_FALSE(Ui().FindMenuAction(ID_TOOLS_NOISE_TEST)->isVisible());
    bool parentless = false;
    // The scripted answer records whether the noise test was shown without a parent window and
    // opens nothing.
    dialogs.Answer(DialogId::NoiseTest, [&](DialogRequest& r) {
        parentless = r.parent == nullptr;
        return DialogResult{};
    });
    EXPECT_TRUE(app->Router().Dispatch(ID_TOOLS_NOISE_TEST));
    EXPECT_EQ(dialogs.Count(DialogId::NoiseTest), 1);
    EXPECT_TRUE(parentless);
}

TEST_F(AppFixture, MenusWithoutDocument) {
    EXPECT_EQ(Ui().MenuId(), IDR_MAINFRAME);
    Ui().UpdateMenus();
    for (uint32_t id : {ID_TOOLS_NOISE_TEST, ID_MEASURE_TOMO_DIRECTION, ID_MEASURE_TOMO_SETUP})
        EXPECT_FALSE(Ui().FindMenuAction(id)->isVisible()) << id;
    EXPECT_FALSE(Ui().FindMenuAction(ID_HELP_TOPICS)->isEnabled());
    EXPECT_FALSE(Ui().FindMenuAction(ID_VIEW_CONTRAST_CONTROL)->isEnabled());
    // Not connected: Start and Stop are off, and no source can run them.
    EXPECT_FALSE(Ui().FindMenuAction(ID_MEASURE_START)->isEnabled());
    // Dispatch returns false for a disabled command, so no key or menu can start a measurement
    // while not connected.
    EXPECT_FALSE(app->Router().Dispatch(ID_MEASURE_START));
    // Keys with nothing behind them.
    for (uint32_t id : {ID_MEASURE_TOMO_DIRECTION, ID_ACCEL_SPACE, ID_ACCEL_SHIFT_SPACE})
        EXPECT_TRUE(app->Router().Dispatch(id)) << id;  // handled, and does nothing
    // These commands have no handler without a document, so Dispatch reports them unhandled.
    for (uint32_t id : {ID_ACCEL_CTRL_ALT_SHIFT_F12, ID_EDIT_UNDO, ID_FILE_SAVE})
        EXPECT_FALSE(app->Router().Dispatch(id)) << id;
}

TEST_F(AppFixture, StatusBarPanesAndTitle) {
    CMainFrame* f = app->MainFrame();
    // Minimum widths of the four indicator panes, which start out empty.
    const int widths[] = {95, 95, 105, 105};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(f->IndicatorPane(i), nullptr);
        EXPECT_GE(f->IndicatorPane(i)->width(), widths[i]);  // and wide enough for its texts
        EXPECT_TRUE(f->IndicatorPane(i)->text().isEmpty());
    }
    EXPECT_EQ(f->windowTitle(), "Drovanik for Zarvo and T4R");
    EXPECT_TRUE(f->TimerRunning());
    // No trace has come in yet, so the redraw clock is still zero; compare the test below, where a
    // new trace moves it.
    EXPECT_EQ(app->AppState().m_dwLastRedraw, 0u);
}

TEST_F(AppFixture, DocumentOpenSwitchesMenuAndActiveDocument) {
    CDocument* d = app->DocManager()->OnFileNew();
    ASSERT_NE(d, nullptr);
    auto* doc = static_cast<CDK_RX5Doc*>(d);
    EXPECT_EQ(GetActiveDocument(), doc);
    EXPECT_EQ(Ui().MenuId(), IDR_DOCTYPE);
    // A new document takes its filter list from the application data folder set up by the fixture.
    EXPECT_EQ(doc->m_strFilterListPath, app->AppState().m_strAppDataDir + "/def_filter_list");
    EXPECT_TRUE(app->Router().Dispatch(ID_FILTERS_DISABLE_ALL));
    EXPECT_FALSE(doc->m_bFiltersOn);
    Ui().UpdateMenus();
    EXPECT_TRUE(Ui().FindMenuAction(ID_FILE_CLOSE)->isEnabled());
    EXPECT_FALSE(Ui().FindMenuAction(ID_TOOLS_NOISE_TEST)->isVisible());

    EXPECT_TRUE(app->Router().Dispatch(ID_FILE_CLOSE));
    EXPECT_EQ(GetActiveDocument(), nullptr);
    EXPECT_EQ(app->DocManager()->DocumentCount(), 0u);
    EXPECT_EQ(Ui().MenuId(), IDR_MAINFRAME);
}

TEST_F(AppFixture, WindowMenuCommandsAndRedrawWithoutDocument) {
    app->DocManager()->OnFileNew();
    EXPECT_TRUE(app->Router().Dispatch(ID_WINDOW_CASCADE));
    EXPECT_TRUE(app->Router().Dispatch(ID_WINDOW_TILE_HORZ));
    app->DocManager()->CloseAllDocuments();
    // New traces with no document: nothing to refresh, but the pacing clock moves.
    app->OnNewTrace();
    EXPECT_NE(app->AppState().m_dwLastRedraw, 0u);
}

TEST_F(AppFixture, SignalClosesTheFrameAndEndsTheLoop) {
    // The signal handler closes the main frame; SIGTERM is raised from a zero timer so it arrives
    // only once the event loop runs, and ExecUntilQuit is false if nothing quit the loop within 5
    // s.
    SignalPipe pipe([this](int) { app->CloseMainFrame(); });
    ASSERT_TRUE(pipe.Ok());
    app->DocManager()->OnFileNew();
    app->RecentFiles().Add("/data/x.rd3");
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    EXPECT_TRUE(ExecUntilQuit(5000));
    EXPECT_EQ(app->DocManager()->DocumentCount(), 0u);  // the documents closed with the frame
    EXPECT_EQ(GetActiveDocument(), nullptr);
    // ExitInstance is called before the profile is read back, as the recent-file list is found
    // saved only after it.
    app->ExitInstance();
    IniProfileStore saved(profile);
    ASSERT_TRUE(saved.Load());
    EXPECT_EQ(saved.GetProfileString("Recent File List", "File1"), "/data/x.rd3");
    // app is reset here, so TearDown finds no application to exit a second time.
    app.reset();
}

TEST(DocManager, RefusedOpenLeavesNoDocument) {
    QMdiArea area;
    struct Doc : CDocument {};
    CDocTemplate t;
    t.createDocument = [] { return new Doc; };
    // A bare document manager with no fixture: a missing path and a folder are both refused and
    // leave no document behind.
    CDocManager dm(&area, t);
    std::vector<CDocument*> actives;
    dm.onActiveDocument = [&](CDocument* d) { actives.push_back(d); };
    EXPECT_EQ(dm.OpenDocumentFile("/nonexistent/file.rd3"), nullptr);
    EXPECT_EQ(dm.OpenDocumentFile("/"), nullptr);  // a folder
    EXPECT_EQ(dm.DocumentCount(), 0u);
    EXPECT_EQ(dm.GetActiveDocument(), nullptr);
    ASSERT_FALSE(actives.empty());
    // The active-document callback was last told nullptr, so listeners never keep the refused
    // document.
    EXPECT_EQ(actives.back(), nullptr);  // cleared before the refused document went
    TempDir d;
    // The name has a space and non-ASCII letters; an empty file is enough for the open to succeed.
    const std::string file = d.Path() + "/a b ü.rd3";
    FILE* f = fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    CDocument* doc = dm.OpenDocumentFile(file);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetPathName(), file);
    EXPECT_EQ(dm.GetActiveDocument(), doc);
    dm.CloseAllDocuments();
    EXPECT_EQ(dm.DocumentCount(), 0u);
}

TEST_F(AppFixture, MeasurementSettingsEditorRefusesWhileMeasuring) {
    app->AppState().m_bMeasuring = true;
    // The editor refuses while a measurement runs and shows one box; SetUp cleared boxes, so
    // IDS_PROFILE_OPEN is the only one expected.
    EXPECT_FALSE(app->EditMeasureSettings(app->MainFrame()));
    app->AppState().m_bMeasuring = false;
    EXPECT_EQ(boxes, std::vector<uint32_t>{IDS_PROFILE_OPEN});
}

TEST_F(AppFixture, RulesReadTheStateRecord) {
    CAppState& s = app->AppState();
    // The connection state faked below is the poll thread's to write: its first attempt (no unit) could end
    // after the fake and undo it.
    app->PollThread()->Stop();
    EXPECT_EQ(&theApp(), &s);
    EXPECT_TRUE(s.m_bEnableCuCheck);  // an empty profile switches the unit check on
    EXPECT_EQ(s.m_nBattery, 600);
    // ID_MEASURE_CONNECT is checked while m_bEnableCuCheck is on, and dispatching it switches the
    // check off.
    EXPECT_TRUE(app->Router().Query(ID_MEASURE_CONNECT).Checked());
    EXPECT_TRUE(app->Router().Dispatch(ID_MEASURE_CONNECT));
    EXPECT_FALSE(s.m_bEnableCuCheck);
    EXPECT_FALSE(app->Router().Query(ID_MEASURE_CONNECT).Checked());

    // Start needs pisOn and no running measurement; Stop is enabled while measuring.
    EXPECT_FALSE(app->Router().Query(ID_MEASURE_START).Enabled());
    s.pisOn = true;
    EXPECT_TRUE(app->Router().Query(ID_MEASURE_START).Enabled());
    EXPECT_TRUE(app->Router().Query(ID_TOOLS_NEW_WHEEL_CALIBRATION).Enabled());
    s.m_bMeasuring = true;
    EXPECT_FALSE(app->Router().Query(ID_MEASURE_START).Enabled());
    EXPECT_TRUE(app->Router().Query(ID_MEASURE_STOP).Enabled());
    // Both flags are put back before TearDown shuts the application down.
    s.m_bMeasuring = false;
    s.pisOn = false;
}
