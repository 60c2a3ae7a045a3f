// Measurements through the whole application against the simulated unit in real time: Start through
// the router, the view following, a marker key, Stop, the files, reopening; closing the document or the
// program while measuring; random commands.
#include "sim_app_fixture.h"  // first: the simulator's headers come before Qt's

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <random>
#include <set>

#include "dialogs/gps_dlg.h"
#include "dialogs/new_wheel.h"
#include "dialogs/wheel_dlg.h"
#include "dialogs/palette_dlg.h"
#include "dialogs/unit_dlg.h"
#include "resources/command_ids.h"
#include "shell/dk_rx5_doc.h"
#include "shell/shell_view.h"
#include "shell/page_preview.h"

using namespace gpr;
using namespace gpr::test;

#ifdef GPR_HAVE_CUSIM
namespace {
constexpr int kSamples = 128;

struct MeasureFixture : SimFixture {
    std::string data;

    // The unit streams in real time; one channel (A/1) in time mode, 500 traces a second.
    bool StartApp(bool show = true, double interval = 0.002) {
        data = dir.Path() + "/data";
        auto s = RealTimeSetup(data, {{0, 0}}, kSamples, interval);
        s.showWindow = show;
        return Start(s) && app->AppState().pisOn;
    }
    int Traces() {
        ScopedLock lk(app->AppState().m_pLockTraceData);
        return app->AppState().m_radarData.Channel(0, 0).m_nLastTrace;
    }
    int Stops() {
        int n = 0;
        for (const auto& c : sim->unit->Commands()) n += c.cmd == CMD_STOP_MEASUREMENT;
        return n;
    }
    static int HeaderTraces(const std::string& rad) {
        const std::string text = ReadFileBytes(rad);
        const size_t at = text.find("LAST TRACE:");
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 11);
    }
    const std::vector<RadarMarker>& Markers() { return app->AppState().m_radarData.m_markers[0][0].m_markers; }
};
}  // namespace

TEST_F(MeasureFixture, StartThroughTheRouterViewFollowsMarkerStopFilesAndReopen) {
    ASSERT_TRUE(StartApp());
    ASSERT_EQ(app->DocManager()->DocumentCount(), 0u);
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_START));  // no document: one is made, then started
    CDK_RX5Doc* doc = app->ActiveDoc();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(app->AppState().m_bMeasuring);
    auto* view = static_cast<CShellView*>(app->DocManager()->GetActiveView());
    ASSERT_NE(view, nullptr);
    ASSERT_GT(view->GetRadargramRect().Width(), 0);

    // A marker key early in the measurement, released on the main row in the active main window; past the
    // first few traces so that its triangle fits whole in the reopened view.
    ASSERT_TRUE(PumpUntil([&] { return Traces() >= 20; }, kPumpBoundMs));
    ASSERT_TRUE(Focus(view));
    ReleaseDigit(1);
    ASSERT_TRUE(PumpUntil([&] { return Markers().size() == 1; }, kPumpBoundMs));
    const int marked = Markers()[0].m_nTrace;
    const int w = view->GetRadargramRect().Width();
    // A full view of traces, and some past the marker, however late the busy machine set it.
    ASSERT_TRUE(PumpUntil([&] { return Traces() > std::max(w, marked) + 50; }, kPumpBoundMs));

    // The view follows the newest traces.
    const int n0 = Traces();
    const QImage shot = view->grab().toImage();
    const int n1 = Traces();
    EXPECT_GE(view->m_nFirstTrace, n0 - w - 1);
    EXPECT_LE(view->m_nFirstTrace, n1 - w - 1);
    const IntRect rc = view->GetRadargramRect();
    std::set<QRgb> colours;
    for (int x = rc.left; x < rc.right; x += 7)
        for (int y = rc.top; y < rc.bottom; y += 5) colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 8u) << "the radargram shows traces";

    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_STOP));
    EXPECT_FALSE(app->AppState().m_bMeasuring);
    EXPECT_EQ(Stops(), 1);
    const CRadarChannelFile& ch = app->AppState().m_radarData.Channel(0, 0);
    const std::string rd3 = ch.m_strRd3Path, rad = ch.m_strRadPath;
    const std::string mrk = rd3.substr(0, rd3.size() - 4) + ".mrk";
    const int n = HeaderTraces(rad);
    EXPECT_GT(n, w);
    EXPECT_EQ(ReadFileBytes(rd3).size(), static_cast<size_t>(n) * kSamples * 2);
    EXPECT_NE(ReadFileBytes(mrk).find("\n"), std::string::npos);
    EXPECT_EQ(fs::path(rd3).parent_path().string(), data);

    // Reopened, the same traces and the marker.
    const std::string traces = ReadFileBytes(rd3);
    ASSERT_NE(app->OpenDocumentFile(rd3), nullptr);
    EXPECT_EQ(Traces(), n);
    ASSERT_EQ(Markers().size(), 1u);
    EXPECT_EQ(Markers()[0].m_nType, 1);
    EXPECT_EQ(Markers()[0].m_nTrace, marked);
    std::vector<int16_t> first(kSamples);
    ASSERT_EQ(app->AppState().m_radarData.Channel(0, 0).ReadTrace(0, first.data(), kSamples), 0);
    EXPECT_EQ(std::memcmp(first.data(), traces.data(), kSamples * 2), 0);

    // The reopened view, scrolled to the marker, shows its triangle at the radargram's top edge in marker
    // 1's colour, and nothing of that colour there once the marker is gone.
    auto* reopened = static_cast<CShellView*>(app->DocManager()->GetActiveView());
    ASSERT_NE(reopened, nullptr);
    reopened->m_nFirstTrace = std::max(0, marked - 100);
    reopened->grab();  // the paint may pull the first trace back so that the radargram stays full
    const int markerX = reopened->m_nLeftMargin + marked - reopened->m_nFirstTrace;
    ASSERT_GE(markerX - 6, reopened->m_nLeftMargin);
    ASSERT_LE(markerX + 6, reopened->GetRadargramRect().right);
    const QRgb marker1 = qRgb(0xFF, 0x00, 0x00);  // 0x0000FF as 0x00BBGGRR
    auto markerPixels = [&](const QImage& img) {
        int count = 0;
        for (int x = markerX - 7; x <= markerX + 7; ++x)
            for (int y = 44; y <= 61; ++y) count += img.pixel(x, y) == marker1;
        return count;
    };
    const QImage withMarker = reopened->grab().toImage();
    EXPECT_GT(markerPixels(withMarker), 30);
    app->AppState().m_radarData.m_markers[0][0].m_markers.clear();
    EXPECT_EQ(markerPixels(reopened->grab().toImage()), 0);

    app->CloseMainFrame();
    app->ExitInstance();
    EXPECT_FALSE(app->PollThread()->Running());
    app.reset();
    // The link stopped: its receive thread is joined and the adapter closed.
    EXPECT_FALSE(pair.LinkOpen());
    EXPECT_EQ(pair.Receivers(), 0);
}

TEST_F(MeasureFixture, ExitWhileMeasuringJoinsTheWorkerRewritesTheHeadersAndStopsOnce) {
    ASSERT_TRUE(StartApp(false));
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_START));
    ASSERT_TRUE(PumpUntil([&] { return Traces() >= 200; }, kPumpBoundMs));
    const CRadarChannelFile& ch = app->AppState().m_radarData.Channel(0, 0);
    const std::string rd3 = ch.m_strRd3Path, rad = ch.m_strRadPath;
    EXPECT_EQ(Stops(), 0);

    app->CloseMainFrame();  // what SIGTERM does
    EXPECT_EQ(app->DocManager()->DocumentCount(), 0u);
    EXPECT_EQ(Stops(), 0);  // the documents closed without the stop sequence
    const size_t bytes = ReadFileBytes(rd3).size();
    EXPECT_EQ(static_cast<size_t>(HeaderTraces(rad)) * kSamples * 2, bytes);
    EXPECT_GE(HeaderTraces(rad), 200);
    app->ExitInstance();
    EXPECT_EQ(Stops(), 1);
    app.reset();
    EXPECT_EQ(ReadFileBytes(rd3).size(), bytes);  // nothing written after the close
}

TEST_F(MeasureFixture, ClosingTheDocumentWhileMeasuringStopsBeforeTheFilesClose) {
    ASSERT_TRUE(StartApp(false));
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_START));
    ASSERT_TRUE(PumpUntil([&] { return Traces() >= 100; }, kPumpBoundMs));
    const std::string rad = app->AppState().m_radarData.Channel(0, 0).m_strRadPath;
    const std::string rd3 = app->AppState().m_radarData.Channel(0, 0).m_strRd3Path;
    fs::remove(dir.Path() + "/appdata/last_used_param");
    EXPECT_FALSE(app->Router().Dispatch(ID_FILE_CLOSE));  // File Close is off while measuring
    app->ActiveDoc()->OnCloseDocument();                   // the way Start New and exit take
    EXPECT_EQ(Stops(), 1);
    EXPECT_FALSE(app->AppState().m_bMeasuring);
    EXPECT_EQ(static_cast<size_t>(HeaderTraces(rad)) * kSamples * 2, ReadFileBytes(rd3).size());
    EXPECT_TRUE(fs::exists(dir.Path() + "/appdata/last_used_param"));
}

TEST_F(MeasureFixture, RandomCommandsFromEverySourceNeverRunDisabledHandlers) {
    ASSERT_TRUE(StartApp(false, 0.005));
    std::mt19937 rng(12345);
    // Every command of the table, as menu, key or post would send it; the dialogs of later parts do
    // nothing; every dialog, box and chooser answers Cancel.
    for (DialogId id : {DialogId::FileOpen, DialogId::NoiseTest, DialogId::PrintSetup, DialogId::Print,
                        DialogId::PrintPreview, DialogId::FilterEditor, DialogId::Markers, DialogId::NewMeasurement,
                        DialogId::HardwareSetup, DialogId::AntennaList, DialogId::MeasurementInfo,
                        DialogId::TagInterval})
        dialogs.AnswerCancel(id);
    int toolDialogs = 0;
    dialogs.AnswerDialog<CGPSDlg>(DialogId::GpsSetup, [&](CGPSDlg& d) { return ++toolDialogs, d.reject(), d.result(); });
    dialogs.AnswerDialog<CNewWheel>(DialogId::WheelCalibration, [&](CNewWheel& d) { return ++toolDialogs, d.reject(), d.result(); });
    dialogs.AnswerDialog<CWheelDlg>(DialogId::WheelList, [&](CWheelDlg& d) { return ++toolDialogs, d.reject(), d.result(); });
    // Print Direct has no dialog: its pages go to a small PDF.
    app->Print().Printer().setOutputFormat(QPrinter::PdfFormat);
    app->Print().Printer().setOutputFileName(QString::fromStdString(dir.Path() + "/direct.pdf"));
    app->Print().Printer().setResolution(36);
    dialogs.AnswerDialog<CPaletteDlg>(DialogId::Palette, [](CPaletteDlg&) { return false; });
    dialogs.AnswerDialog<CUnitDlg>(DialogId::Units, [](CUnitDlg&) { return false; });
    const std::vector<uint32_t> ids = {
        ID_VIEW_TRACE_WINDOW, ID_HELP_TOPICS, ID_TOOLS_SCALES_SETTINGS, ID_TOOLS_EDIT_WHEEL_LIST,
        ID_TOOLS_HARDWARE_SETUP, ID_VIEW_CHANNEL_NAVIGATOR, ID_MEASURE_START, ID_MEASURE_STOP,
        ID_MEASURE_CONNECT, ID_MEASURE_TRIGG, ID_ACCEL_CTRL_ALT_SHIFT_F12, ID_VIEW_PALETTE_MANAGER,
        ID_VIEW_CONTRAST_CONTROL, ID_VIEW_FILTER_MANAGER, ID_TOOLS_MARKERS_SETUP, ID_MEASURE_SETTINGS,
        ID_VIEW_MEASUREMENT_INFO, ID_TOOLS_EDIT_ANTENNA_LIST, ID_FILTERS_DISABLE_ALL, ID_MEASURE_TAG_INTERVAL,
        ID_MEASURE_START_NEW, ID_TOOLS_NEW_WHEEL_CALIBRATION, ID_TOOLS_NOISE_TEST, ID_MEASURE_TOMO_DIRECTION,
        ID_MEASURE_TOMO_SETUP, ID_TOOLS_GPS_SETUP, ID_VIEW_TRACE_INFO, ID_ACCEL_SPACE, ID_ACCEL_SHIFT_SPACE,
        ID_FILE_OPEN, ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_PRINT_SETUP, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW,
        ID_FILE_PRINT_DIRECT, ID_FILE_MRU_FILE1, ID_EDIT_UNDO, ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ};
    std::set<std::string> rd3s;
    QElapsedTimer t;
    t.start();
    int ran = 0;
    // At least 2.5 s of commands, and on until the noise test and a tool dialog were reached: a busy machine
    // runs fewer commands in the time.
    const auto reachedAll = [&] { return dialogs.Count(DialogId::NoiseTest) > 0 && toolDialogs > 0; };
    while (t.elapsed() < 2500 || (!reachedAll() && t.elapsed() < 120000)) {
        const uint32_t id = ids[rng() % ids.size()];
        const bool enabled = app->Router().Query(id).Enabled();
        const CAppState& st = app->AppState();
        const bool measuringBefore = st.m_bMeasuring;
        const bool connectedBefore = st.pisOn;
        const bool docBefore = app->ActiveDoc() != nullptr;
        const bool did = app->Router().Dispatch(id);
        if (did) ++ran;
        EXPECT_FALSE(did && !enabled) << "command " << id;
        // The rules of the measurement commands, as they stood when the command came.
        if (did && (id == ID_MEASURE_START || id == ID_MEASURE_START_NEW)) {
            EXPECT_TRUE(connectedBefore && !measuringBefore) << id;
        }
        if (did && id == ID_MEASURE_STOP) {
            EXPECT_TRUE(connectedBefore && measuringBefore);
        }
        if (did && id == ID_FILE_PRINT_DIRECT) {
            EXPECT_FALSE(measuringBefore);
        }
        if (did && id == ID_FILE_CLOSE) {
            EXPECT_TRUE(docBefore && !measuringBefore);
        }
        if (const std::string& p = st.m_radarData.m_channel[0][0].m_strRd3Path; !p.empty()) rd3s.insert(p);
        // The unit comes and goes: connected again on the next connect attempt.
        if (rng() % 40 == 0) {
            if (rng() % 2) {
                pair.SetPeerHandler(nullptr);
            } else {
                Attach();
                sim->unit->StartRealTime();
                ScopedLock start(app->AppState().m_pLockStart);
                CallDevice(app->AppState());
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    EXPECT_GT(ran, 0);
    EXPECT_GT(dialogs.Count(DialogId::NoiseTest), 0);  // the command reached its dialog, which closed at once
    EXPECT_GT(toolDialogs, 0);
    app->CloseMainFrame();
    app->ExitInstance();
    app.reset();
    // Every file holds its header's traces, whole.
    for (const std::string& rd3 : rd3s) {
        const std::string rad = rd3.substr(0, rd3.size() - 4) + ".rad";
        if (!fs::exists(rd3)) continue;
        const int n = HeaderTraces(rad);
        EXPECT_EQ(static_cast<size_t>(std::max(n, 0)) * kSamples * 2, ReadFileBytes(rd3).size()) << rd3;
    }
}
#endif
