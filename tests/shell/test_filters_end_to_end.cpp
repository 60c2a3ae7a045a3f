// The filter chain from the operator's side on the simulated unit: built in the editor after a recording,
// drawn at once, kept with the file, and applied to the next measurement as its traces arrive.
#include "sim_app_fixture.h"  // first: the simulator's headers come before Qt's

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QPushButton>
#include <QTimer>

#include "filter_editor_answer.h"
#include "resources/command_ids.h"
#include "shell/dk_rx5_doc.h"
#include "shell/shell_view.h"

using namespace gpr;
using namespace gpr::test;

#ifdef GPR_HAVE_CUSIM
namespace {

constexpr int kSamples = 128;

struct FilterE2E : SimFixture {
    int Traces() {
        ScopedLock lk(app->AppState().m_pLockTraceData);
        return app->AppState().m_radarData.Channel(0, 0).m_nLastTrace;
    }
    CShellView* View() { return static_cast<CShellView*>(app->DocManager()->GetActiveView()); }
    QImage Radargram() {
        CShellView* v = View();
        const IntRect rc = v->GetRadargramRect();
        return v->grab().toImage().copy(rc.left, rc.top, rc.Width(), std::min(rc.Height(), kSamples));
    }
};

TEST_F(FilterE2E, EditAfterRecordingKeepWithTheFileAndFilterTheNextMeasurement) {
    auto s = RealTimeSetup(dir.Path() + "/data", {{0, 0}}, kSamples, 0.002);
    s.showWindow = true;  // the view paints as traces arrive
    ASSERT_TRUE(Start(s) && app->AppState().pisOn);
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_START));
    ASSERT_TRUE(PumpUntil([&] { return Traces() >= 300; }, kPumpBoundMs));
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_STOP));
    const std::string rd3 = app->AppState().m_radarData.Channel(0, 0).m_strRd3Path;

    Radargram();  // the first paint after the stop leaves the view where it stays
    const QImage plain = Radargram();
    int shown = 0;
    AnswerFilterEditor(dialogs, {"DC removal", "Time gain"}, &shown);
    ASSERT_TRUE(app->Router().Dispatch(ID_VIEW_FILTER_MANAGER));
    ASSERT_EQ(shown, 1);
    const QImage filtered = Radargram();
    EXPECT_NE(filtered, plain);
    // Ctrl+F's command: filtering off draws the traces as recorded.
    ASSERT_TRUE(app->Router().Dispatch(ID_FILTERS_DISABLE_ALL));
    EXPECT_EQ(Radargram(), plain);
    ASSERT_TRUE(app->Router().Dispatch(ID_FILTERS_DISABLE_ALL));

    // Reopening closes the document, which saves the chain; the new one loads it.
    CDK_RX5Doc* reopened = app->OpenDocumentFile(rd3);
    ASSERT_NE(reopened, nullptr);
    ASSERT_NE(reopened->m_pFilterList, nullptr);
    ASSERT_EQ(reopened->m_pFilterList->m_filters.size(), 2u);
    EXPECT_EQ(reopened->m_pFilterList->m_filters[0]->m_strName, "DC removal");
    EXPECT_EQ(reopened->m_pFilterList->m_filters[1]->m_strName, "Time gain");
    const QImage reopenedFiltered = Radargram();
    ASSERT_TRUE(app->Router().Dispatch(ID_FILTERS_DISABLE_ALL));
    EXPECT_NE(Radargram(), reopenedFiltered);
    reopened->OnCloseDocument();

    // The next measurement: every paint goes through the chain with the channel's header read.
    int applied = 0, withTraces = 0;
    FilterLibrary& lib = app->m_filterLibrary;
    lib.apply = [&, real = lib.apply](FilterListHandle h, const int16_t* src, int16_t* dst, MeasureInfo info) {
        ++applied;
        if (info.traceCount > 0 && info.headerSamples == kSamples && info.loadedMark == MEASURE_INFO_LOADED)
            ++withTraces;
        return real(h, src, dst, info);
    };
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_START));
    ASSERT_EQ(app->ActiveDoc()->m_pFilterList->m_filters.size(), 2u);
    ASSERT_TRUE(PumpUntil([&] { return withTraces >= 3; }, kPumpBoundMs));
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_STOP));
    EXPECT_GE(applied, withTraces);
    app->CloseMainFrame();
    app->ExitInstance();
    app.reset();
}

}  // namespace
#endif
