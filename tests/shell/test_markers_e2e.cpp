// Marker set, marker keys, view interaction and the trace-information pane through the whole application
// against the simulated unit: set up the keys, measure on two channels, mark, reopen, look, restart.
#include "sim_app_fixture.h"  // first: the simulator's headers come before Qt's

#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "acquisition/marker_set.h"
#include "dialogs/mark_dlg.h"
#include "display/channel_tree.h"
#include "display/trace_info_bar.h"
#include "resources/command_ids.h"
#include "shell/dk_rx5_doc.h"
#include "shell/marker_key_filter.h"
#include "shell/shell_view.h"

using namespace gpr;
using namespace gpr::test;

#ifdef GPR_HAVE_CUSIM
namespace {
constexpr int kSamples = 128;
constexpr uint32_t kKey2Colour = 0x0000FFFF;  // yellow as 0x00BBGGRR
const std::vector<std::pair<int, int>> kUsed = {{0, 0}, {1, 1}};

struct MarkersFixture : SimFixture {
    std::string data;

    bool StartApp() {
        data = dir.Path() + "/data";
        auto s = RealTimeSetup(data, kUsed, kSamples, 0.004);
        s.showWindow = true;  // focus needs a shown window
        return Start(s) && app->AppState().pisOn;
    }
    CShellView* View() { return static_cast<CShellView*>(app->DocManager()->GetActiveView()); }
    int Traces(int slot = 0, int channel = 0) {
        ScopedLock lk(app->AppState().m_pLockTraceData);
        return app->AppState().m_radarData.Channel(slot, channel).m_nLastTrace;
    }
    size_t Markers(int slot, int channel) { return app->AppState().m_radarData.m_markers[slot][channel].m_markers.size(); }
    // Switches key 3 off and gives key 2 a new colour in the dialog, then OK.
    void SetUpKeys() {
        dialogs.AnswerDialog<CMarkDlg>(DialogId::Markers, [](CMarkDlg& dlg) {
            dlg.chooseColour = [](uint32_t& colour) {
                colour = kKey2Colour;
                return true;
            };
            QTimer::singleShot(0, &dlg, [&dlg] {
                dlg.Check(2)->setChecked(false);
                QTest::mouseDClick(&dlg, Qt::LeftButton, {}, dlg.ColourSquare(1).center());
                for (QPushButton* b : dlg.findChildren<QPushButton*>())
                    if (b->text() == "OK") b->click();
            });
            return dlg.DoModal();
        });
        ASSERT_TRUE(app->Router().Dispatch(ID_TOOLS_MARKERS_SETUP));
    }
};

std::vector<int> MarkerTypes(const std::string& mrk) {
    std::vector<int> types;
    std::istringstream in(mrk);
    std::string line;
    while (std::getline(in, line)) {
        int trace = 0, number = 0, type = 0;
        if (std::sscanf(line.c_str(), "%d\t%d\t%d", &trace, &number, &type) == 3) types.push_back(type);
    }
    return types;
}
}  // namespace

TEST_F(MarkersFixture, KeysSetUpMeasureMarkReopenAndRestart) {
    ASSERT_TRUE(StartApp());
    SetUpKeys();
    ASSERT_NE(app->AppState().m_pMarkerSet, nullptr);
    EXPECT_FALSE(app->AppState().m_pMarkerSet->IsActive(3));
    EXPECT_EQ(app->AppState().m_pMarkerSet->m_colour[1], kKey2Colour);

    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_START));
    ASSERT_TRUE(app->AppState().m_bMeasuring);
    ASSERT_TRUE(PumpUntil([&] { return Traces() >= 20; }, kPumpBoundMs));

    // Digits typed into the pane's field or a dialog's box are text, not markers.
    ASSERT_TRUE(app->Router().Dispatch(ID_VIEW_TRACE_INFO));
    QLineEdit* field = app->MainFrame()->TraceInfo()->AmplitudeField();
    ASSERT_TRUE(Focus(field));
    ReleaseDigit(2);
    CMarkerSet scratch;
    auto box = std::make_unique<CMarkDlg>(&scratch, nullptr);
    box->show();
    ASSERT_TRUE(Focus(box->Edit(0)));
    ReleaseDigit(2);
    box.reset();
    QCoreApplication::processEvents();  // what a release would have posted
    EXPECT_EQ(Markers(0, 0), 0u);

    // On the view: key 2 marks, key 3 is off, the unit's key counts as key 1.
    CShellView* view = View();
    ASSERT_TRUE(Focus(view));
    ReleaseDigit(2);
    ReleaseDigit(3);
    ASSERT_TRUE(PumpUntil([&] { return Markers(0, 0) == 1 && Markers(1, 1) == 1; }, kPumpBoundMs));
    // The unit's key well after, so that the two triangles lie apart.
    const int marked = app->AppState().m_radarData.m_markers[0][0].m_markers[0].m_nTrace;
    ASSERT_TRUE(PumpUntil([&] { return Traces() >= marked + 40; }, kPumpBoundMs));
    sim->unit->ScheduleKeyPress(0, 100);
    ASSERT_TRUE(PumpUntil([&] { return Markers(0, 0) == 2 && Markers(1, 1) == 2; }, kPumpBoundMs));
    ASSERT_TRUE(PumpUntil([&] { return Traces() > view->GetRadargramRect().Width() + 100; }, kPumpBoundMs));
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_STOP));

    const std::string rd3 = app->AppState().m_radarData.Channel(0, 0).m_strRd3Path;
    for (auto [s, c] : kUsed) {
        const std::string path = app->AppState().m_radarData.Channel(s, c).m_strRd3Path;
        const std::string mrk = path.substr(0, path.size() - 4) + ".mrk";
        EXPECT_EQ(MarkerTypes(ReadFileBytes(mrk)), (std::vector<int>{2, 1})) << mrk;
    }

    // Reopened: the initial update, triangles in the set's colours.
    ASSERT_NE(app->OpenDocumentFile(rd3), nullptr);
    view = View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->m_nRangeStart, 30);
    EXPECT_EQ(view->m_nRangeEnd, 50);
    EXPECT_EQ(view->m_nTraceAmplitude, 32000);
    const RadarMarker key2 = app->AppState().m_radarData.m_markers[0][0].m_markers.at(0);
    ASSERT_EQ(key2.m_nType, 2);
    view->m_nFirstTrace = std::max(0, key2.m_nTrace - 100);
    view->grab();  // the paint may pull the first trace back so that the radargram stays full
    const int markerX = view->m_nLeftMargin + key2.m_nTrace - view->m_nFirstTrace;
    ASSERT_GE(markerX - 6, view->m_nLeftMargin);
    ASSERT_LE(markerX + 6, view->GetRadargramRect().right);
    const QImage shot = view->grab().toImage();
    int yellow = 0, defaultGreen = 0;
    for (int x = markerX - 5; x <= markerX + 5; ++x)
        for (int y = 46; y <= 59; ++y) {
            yellow += shot.pixel(x, y) == qRgb(0xFF, 0xFF, 0x00);
            defaultGreen += shot.pixel(x, y) == qRgb(0x00, 0xFF, 0x00);
        }
    EXPECT_GT(yellow, 30);
    EXPECT_EQ(defaultGreen, 0);

    // Arrows, a click and a drag move as the rules say.
    const int w = view->GetRadargramRect().Width();
    const int first = view->m_nFirstTrace;
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(view->m_nFirstTrace, std::min(first + w / 2, Traces() - w));
    EXPECT_EQ(view->m_wndHScroll->value(), view->m_nFirstTrace);
    const IntRect rg = view->GetRadargramRect();
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(rg.left + 37, rg.top + 11));
    EXPECT_EQ(view->m_nCursorTrace, 37);
    EXPECT_EQ(view->m_nCursorSample, 11);
    ASSERT_TRUE(app->Router().Dispatch(ID_VIEW_TRACE_WINDOW));
    const IntRect tw = view->GetTraceWindowRect();
    ASSERT_FALSE(tw.IsEmpty());
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(tw.left + 5, tw.top + 60));
    QMouseEvent drag(QEvent::MouseMove, QPointF(tw.left + 5, tw.top + 80), QPointF(), Qt::NoButton, Qt::LeftButton,
                     Qt::ControlModifier);
    QCoreApplication::sendEvent(view, &drag);
    EXPECT_EQ(view->m_nRangeEnd, view->m_nFirstSample + 80);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(tw.left + 5, tw.top + 20));
    EXPECT_EQ(view->m_nRangeStart, view->m_nFirstSample + 20);

    // The pane shows the picked trace's samples from the file.
    view->grab();
    std::vector<int16_t> samples(kSamples);
    ASSERT_EQ(app->AppState().m_radarData.Channel(0, 0).ReadTrace(view->m_nFirstTrace + view->m_nCursorTrace,
                                                                   samples.data(), kSamples),
              0);
    const TraceInfoValues& v = app->MainFrame()->TraceInfo()->Values();
    EXPECT_EQ(v.sample1, view->m_nRangeStart);
    EXPECT_EQ(v.sample2, view->m_nRangeEnd);
    EXPECT_EQ(v.v1, samples[static_cast<size_t>(view->m_nRangeStart)]);
    EXPECT_EQ(v.v2, samples[static_cast<size_t>(view->m_nRangeEnd)]);

    // Restart on the same profile: the set is back.
    app->CloseMainFrame();
    app->ExitInstance();
    app.reset();
    Create(MakeSetup());
    ASSERT_TRUE(app->InitInstance());
    ASSERT_NE(app->AppState().m_pMarkerSet, nullptr);
    EXPECT_FALSE(app->AppState().m_pMarkerSet->IsActive(3));
    EXPECT_TRUE(app->AppState().m_pMarkerSet->IsActive(2));
    EXPECT_EQ(app->AppState().m_pMarkerSet->m_colour[1], kKey2Colour);
}

// A key released while a pane of the main window has the focus marks as on the view, the pane docked or
// floating; a key released just before a stop that is handled ahead of the key's message still marks the
// files, and only once.
TEST_F(MarkersFixture, KeysFromThePanesAndJustBeforeTheStopAreNeverLost) {
    ASSERT_TRUE(StartApp());
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_START));
    ASSERT_TRUE(PumpUntil([&] { return Traces() >= 20; }, kPumpBoundMs));
    auto marked = [&](size_t n) {
        return PumpUntil([&] { return Markers(0, 0) == n && Markers(1, 1) == n; }, kPumpBoundMs);
    };

    CMainFrame* frame = app->MainFrame();
    QDockWidget* navigator = frame->NavigatorBar();
    ASSERT_TRUE(navigator->isVisible());
    ASSERT_TRUE(Focus(frame->ChannelTree()));
    ReleaseDigit(1);
    ASSERT_TRUE(marked(1)) << "docked navigator";
    navigator->setFloating(true);
    ASSERT_TRUE(Focus(frame->ChannelTree()));
    ASSERT_EQ(QApplication::activeWindow(), navigator);
    ReleaseDigit(2);
    ASSERT_TRUE(marked(2)) << "floating navigator";

    // The trace-information pane floating and active, its amplitude field without the focus.
    ASSERT_TRUE(app->Router().Dispatch(ID_VIEW_TRACE_INFO));
    QDockWidget* info = frame->TraceInfo();
    info->setFloating(true);
    info->activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == info; }, kPumpBoundMs));
    ASSERT_FALSE(IsTextEntry(QApplication::focusWidget()));
    ReleaseDigit(4);
    ASSERT_TRUE(marked(3)) << "floating trace info";

    // Key 5 on the view, then F6 before the loop has run: the stop comes ahead of the key's message.
    ASSERT_TRUE(Focus(View()));
    ReleaseDigit(5);
    SendKey(QEvent::KeyPress, Qt::Key_F6);
    EXPECT_FALSE(app->AppState().m_bMeasuring);
    for (auto [s, c] : kUsed) {
        const std::string path = app->AppState().m_radarData.Channel(s, c).m_strRd3Path;
        EXPECT_EQ(MarkerTypes(ReadFileBytes(path.substr(0, path.size() - 4) + ".mrk")), (std::vector<int>{1, 2, 4, 5}));
    }
    // The key's own message, handled after the stop, adds nothing. Posts are handled in order.
    constexpr uint32_t kLast = WM_APP + 0x3F0;
    bool handled = false;
    app->Post().SetHandler(kLast, [&](uintptr_t, intptr_t) { handled = true; });
    ASSERT_TRUE(app->Post().Post(kLast));
    ASSERT_TRUE(PumpUntil([&] { return handled; }, kPumpBoundMs));
    EXPECT_EQ(Markers(0, 0), 4u);
    EXPECT_EQ(Markers(1, 1), 4u);
}
#endif
