// The ways a recording ends through the program's windows, against the simulated unit in real time: the
// unit vanishing (code 01, stopped by the application's error message), closing the document, Start New,
// closing the main frame, SIGTERM. Each leaves ".rad" headers that count the ".rd3" beside them, ".rd3"
// files that hold what the unit sent, and what the link lost in the log (with the debug log off) and, where
// a box can show, in one box.
#include "sim_app_fixture.h"  // first: the simulator's headers come before Qt's

#include <QCoreApplication>
#include <csignal>
#include <algorithm>
#include <map>

#include "model/logger.h"
#include "recording_check.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"
#include "shell/dk_rx5_doc.h"
#include "shell/main_frame.h"
#include "shell/signal_pipe.h"

using namespace gpr;
using namespace gpr::test;

#ifdef GPR_HAVE_CUSIM
namespace {
constexpr int kSamples = 128;
constexpr int kInterval = 10;  // 0.01 s in unit ticks
const std::vector<std::pair<int, int>> kUsed = {{0, 0}, {1, 1}};

struct RecordingEndFixture : SimFixture {
    bool StartApp() {
        return Start(RealTimeSetup(dir.Path() + "/data", kUsed, kSamples, 0.01)) && app->AppState().pisOn;
    }
    int Traces(int s, int c) {
        ScopedLock lk(app->AppState().m_pLockTraceData);
        return app->AppState().m_radarData.Channel(s, c).m_nLastTrace;
    }
};

// The traces of the first measurement only: a new one numbers its traces from the start position again.
std::vector<cusim::SentTrace> FirstRun(const std::vector<cusim::SentTrace>& sent) {
    std::vector<cusim::SentTrace> out;
    std::map<std::pair<int, int>, int32_t> last;
    std::map<std::pair<int, int>, bool> ended;
    for (const auto& t : sent) {
        const auto key = std::make_pair(t.slot, t.channel);
        if (ended[key]) continue;
        if (last.count(key) && t.traceNumber <= last[key]) {
            ended[key] = true;
            continue;
        }
        last[key] = t.traceNumber;
        out.push_back(t);
    }
    return out;
}

enum class End { UnitVanishes, DocumentClose, StartNew, FrameClose, Signal };

size_t CountIn(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

TEST_F(RecordingEndFixture, EveryWayLeavesHeadersThatCountTheFilesAndFilesThatHoldWhatWasSent) {
    struct Case {
        const char* name;
        End end;
        size_t maxMissing;  // sent traces the file may lack at its end
    };
    // Without a stop command nothing commits the unit's last packet: its traces may be missing.
    const Case cases[] = {
        {"code 01: the unit vanishes", End::UnitVanishes, 4},
        {"document close", End::DocumentClose, 0},
        {"Start New", End::StartNew, 0},
        {"main frame close", End::FrameClose, 4},
        {"SIGTERM", End::Signal, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(StartApp());
        boxes.clear();  // a first start has no palette file yet
        ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_START));
        ASSERT_TRUE(app->AppState().m_bMeasuring);
        std::map<std::pair<int, int>, std::string> rd3;
        for (auto [s, ch] : kUsed) rd3[{s, ch}] = app->AppState().m_radarData.Channel(s, ch).m_strRd3Path;
        ASSERT_TRUE(PumpUntil([&] { return Traces(0, 0) >= 30 && Traces(1, 1) >= 30; }, kPumpBoundMs));
        // Three packet numbers skipped: a loss the link counts and no channel can place.
        sim->unit->InjectFault({cusim::Fault::PacketNumberJump, 3});
        const int at = Traces(0, 0);
        ASSERT_TRUE(PumpUntil([&] { return Traces(0, 0) >= at + 10; }, kPumpBoundMs));
        const size_t logged = CountIn(ReadLog(dir.Path() + "/state"), "Link losses:");

        switch (c.end) {
            case End::UnitVanishes:
                sim->unit->InjectFault({cusim::Fault::Disappear, 5000});
                EXPECT_TRUE(PumpUntil([&] { return !app->AppState().m_bMeasuring; }, kPumpBoundMs));
                EXPECT_EQ(boxes, (std::vector<uint32_t>{57611, IDS_LINK_LOSSES}));
                break;
            case End::DocumentClose:
                app->ActiveDoc()->OnCloseDocument();
                break;
            case End::StartNew:
                // The command's own rule keeps it off while measuring; its handler stops the document first.
                app->Measure().OnMeasureStartNew();
                ASSERT_TRUE(app->AppState().m_bMeasuring);
                ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_STOP));
                break;
            case End::FrameClose:
                sim->unit->Stop();  // the unit's last traces are known before the frame goes
                app->MainFrame()->close();
                break;
            case End::Signal: {
                sim->unit->Stop();
                SignalPipe pipe([this](int) { app->CloseMainFrame(); });
                ASSERT_TRUE(pipe.Ok());
                std::raise(SIGTERM);
                EXPECT_TRUE(PumpUntil([&] { return app->DocManager()->DocumentCount() == 0; }, kPumpBoundMs));
                break;
            }
        }
        EXPECT_FALSE(app->AppState().m_bMeasuring);
        if (c.end == End::FrameClose || c.end == End::Signal) {
            EXPECT_EQ(app->DocManager()->DocumentCount(), 0u);
        }
        // Told once: the log has the counts by cause; the box shows unless a signal began the close.
        const std::string log = ReadLog(dir.Path() + "/state");
        EXPECT_EQ(CountIn(log, "Link losses:"), logged + 1);
        EXPECT_NE(log.find("3 packets missing"), std::string::npos);
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), IDS_LINK_LOSSES), c.end == End::Signal ? 0 : 1);
        const auto firstRun = FirstRun(sim->unit->SentTraces());
        for (auto [s, ch] : kUsed)
            ExpectRecordingMatchesSent(firstRun, rd3[{s, ch}], s, ch, kInterval, kSamples, c.maxMissing);

        app->ExitInstance();
        app.reset();
        Detach();
        sim.reset();
    }
}

// The data folder removed under a recording: the close that SIGTERM begins cannot rewrite the headers. One
// signal still ends the program; the failures go to the log and stderr, no box waits for an operator.
TEST_F(RecordingEndFixture, ASignalEndsTheProgramWhenTheHeadersCannotBeWritten) {
    ASSERT_TRUE(StartApp());
    boxes.clear();
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_START));
    ASSERT_TRUE(PumpUntil([&] { return Traces(0, 0) >= 10; }, kPumpBoundMs));
    sim->unit->Stop();
    g_bDebugLog = true;
    fs::remove_all(dir.Path() + "/data");
    SignalPipe pipe([this](int) { app->CloseMainFrame(); });
    ASSERT_TRUE(pipe.Ok());
    // The boxes the close would show reach no script: each would fail the test.
    dialogs.Forget(DialogId::MessageBox);
    std::raise(SIGTERM);
    EXPECT_TRUE(ExecUntilQuit(kPumpBoundMs)) << "one signal did not end the program";
    EXPECT_EQ(app->DocManager()->DocumentCount(), 0u);
    EXPECT_EQ(app->ExitInstance(), 0);
    app.reset();
    g_bDebugLog = false;
    EXPECT_NE(ReadLog(dir.Path() + "/state").find("Header write error"), std::string::npos);
    EXPECT_TRUE(boxes.empty());
    Detach();
    sim.reset();
}

}  // namespace
#endif
