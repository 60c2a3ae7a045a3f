// The frame's side of the trace-information pane and the view's initial update, without a unit.
#include <QDockWidget>
#include <QLineEdit>
#include <QMenu>
#include <QMdiSubWindow>

#include "app_fixture.h"
#include "dialogs/mark_dlg.h"
#include "display/trace_info_bar.h"
#include "resources/command_ids.h"
#include "shell/main_frame.h"
#include "shell/shell_view.h"

using namespace gpr;
using namespace gpr::test;

namespace {
// Returns the document manager's active view as a CShellView; the callers check for null, since no
// view exists until a document is opened.
CShellView* ActiveView(CDK_RX5App& app) { return static_cast<CShellView*>(app.DocManager()->GetActiveView()); }
}  // namespace

TEST_F(AppFixture, TraceInfoPaneDockedRightHiddenAtFirstStartAndToggledByItsCommand) {
    CMainFrame* frame = app->MainFrame();
    CTraceInfoBar* pane = frame->TraceInfo();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->windowTitle(), "Trace info");
    EXPECT_EQ(frame->dockWidgetArea(pane), Qt::RightDockWidgetArea);
    EXPECT_EQ(pane->allowedAreas(), Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    EXPECT_TRUE(pane->isHidden());
    // At first start the pane is hidden, and the View command's check mark follows it both ways.
    EXPECT_FALSE(app->Router().Query(ID_VIEW_TRACE_INFO).Checked());

    EXPECT_TRUE(app->Router().Dispatch(ID_VIEW_TRACE_INFO));
    EXPECT_FALSE(pane->isHidden());
    EXPECT_TRUE(app->AppState().m_bTraceInfoVisible);
    EXPECT_TRUE(app->Router().Query(ID_VIEW_TRACE_INFO).Checked());
    // The frame's own right-click menu offers no toggle for it.
    std::unique_ptr<QMenu> menu(frame->createPopupMenu());
    if (menu) {
        for (QAction* a : menu->actions()) EXPECT_NE(a, pane->toggleViewAction());
    }
    EXPECT_TRUE(app->Router().Dispatch(ID_VIEW_TRACE_INFO));
    EXPECT_TRUE(pane->isHidden());
    EXPECT_FALSE(app->Router().Query(ID_VIEW_TRACE_INFO).Checked());
}

TEST_F(AppFixture, AmplitudeFieldReachesTheActiveViewOnly) {
    QLineEdit* field = app->MainFrame()->TraceInfo()->AmplitudeField();
    field->setText("-1200");  // no view: dropped, nothing breaks
    ASSERT_NE(app->DocManager()->OnFileNew(), nullptr);
    CShellView* view = ActiveView(*app);
    ASSERT_NE(view, nullptr);
    // The new document's view had its initial update.
    EXPECT_EQ(view->m_nRangeStart, 30);
    // A range from 30 to 50 and an amplitude of 32000 are what the initial update gives a fresh
    // view.
    EXPECT_EQ(view->m_nRangeEnd, 50);
    EXPECT_EQ(view->m_nTraceAmplitude, 32000);
    field->setText("70000");
    // The view now exists, so the edit reaches it directly: 70000 arrives as 4464, which is 70000
    // − 65536.
    EXPECT_EQ(view->m_nTraceAmplitude, 4464);
}

TEST_F(AppFixture, ViewRulesForNewAndTheStatusPanes) {
    EXPECT_FALSE(app->Router().Query(ID_INDICATOR_TRACE).Text().size());  // no view: empty panes
    ASSERT_NE(app->DocManager()->OnFileNew(), nullptr);
    CShellView* view = ActiveView(*app);
    CAppState& s = app->AppState();
    s.pisOn = true;
    // File New is enabled with the unit on and idle, disabled while measuring, and disabled again
    // with the unit off.
    EXPECT_TRUE(app->Router().Query(ID_FILE_NEW).Enabled());
    s.m_bMeasuring = true;
    EXPECT_FALSE(app->Router().Query(ID_FILE_NEW).Enabled());
    s.m_bMeasuring = false;
    s.pisOn = false;
    EXPECT_FALSE(app->Router().Query(ID_FILE_NEW).Enabled());

    view->m_nFirstTrace = 10;
    view->m_nCursorTrace = 5;
    view->m_nFirstSample = 3;
    view->m_nCursorSample = 4;
    s.m_measParams.m_nTrigType = 0x80;
    // The panes add the view's first index to its cursor offset: trace 10 + 5 = 15, and sample 3 +
    // 4 = 7. Trigger type 0x80 makes the position pane read in seconds; rfind at 0 tests the
    // text's prefix.
    EXPECT_EQ(app->Router().Query(ID_INDICATOR_TRACE).Text(), "Trace: 15");
    EXPECT_EQ(app->Router().Query(ID_INDICATOR_SAMPLE).Text(), "Sample: 7");
    EXPECT_EQ(app->Router().Query(ID_INDICATOR_POS).Text().rfind("Pos: ", 0), 0u);
    EXPECT_NE(app->Router().Query(ID_INDICATOR_POS).Text().find(" s"), std::string::npos);
    EXPECT_EQ(app->Router().Query(ID_INDICATOR_DEPTH).Text().rfind("Depth: ", 0), 0u);
}

TEST_F(AppFixture, MarkersSetupRunsTheDialogOnTheApplicationsSet) {
    ASSERT_NE(app->AppState().m_pMarkerSet, nullptr);
    CMarkerSet* seen = nullptr;
    // The answer keeps the pointer of the set the dialog was given and yields 0 through the comma
    // operator, so the test can compare it with the application's set.
    dialogs.AnswerDialog<CMarkDlg>(DialogId::Markers, [&](CMarkDlg& dlg) { return seen = dlg.m_pMarkerSet, 0; });
    EXPECT_TRUE(app->Router().Query(ID_TOOLS_MARKERS_SETUP).Enabled());
    EXPECT_TRUE(app->Router().Dispatch(ID_TOOLS_MARKERS_SETUP));
    EXPECT_EQ(seen, app->AppState().m_pMarkerSet);
    // Exit deletes the set without saving it; the keys count as active again.
    app->ExitInstance();
    EXPECT_EQ(app->AppState().m_pMarkerSet, nullptr);
    EXPECT_TRUE(app->Measure().m_isMarkerKeyActive(4));
    // The profile is read only after the application is destroyed, and it must hold no Mrk_Active
    // entry.
    app.reset();
    const std::string ini = ReadFileBytes(profile);
    EXPECT_EQ(ini.find("Mrk_Active"), std::string::npos);
}
