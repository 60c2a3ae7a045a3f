// The remote control end to end: tools/remote run as a child process drives the program, which records
// from the simulated unit in real time. The files land where the replies said, hold what the unit sent,
// and the folder and base name come back after a restart.
#include "sim_app_fixture.h"  // first: the simulator's headers come before Qt's

#include <QProcess>

#include "recording_check.h"
#include "shell/dk_rx5_doc.h"
#include "shell/main_frame.h"

using namespace gpr;
using namespace gpr::test;

#if defined(GPR_HAVE_CUSIM) && defined(GPR_REMOTE_TOOL)
namespace {
constexpr int kSamples = 128;
constexpr int kInterval = 10;  // 0.01 s in unit ticks

// ThreadSanitizer does not follow a child process started from a threaded one (it reports races on the
// parent's stack afterwards and ends a child that starts threads): these tests run in the other builds.
#if defined(__SANITIZE_THREAD__)
#define GPR_SKIP_CHILD_PROCESS() GTEST_SKIP() << "a child process under ThreadSanitizer"
#else
#define GPR_SKIP_CHILD_PROCESS() (void)0
#endif

struct RemoteE2E : SimFixture {
    struct Run {
        int exitCode = -1;
        std::string out;
    };
    // tools/remote with args, while the program's loop runs (it must, to answer).
    Run Remote(const QStringList& args, const QString& workDir = {}) {
        QProcess p;
        if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
        p.start(GPR_REMOTE_TOOL, QStringList{"--socket", QString::fromStdString(app->Remote()->Path())} + args);
        EXPECT_TRUE(PumpUntil([&] { return p.state() == QProcess::NotRunning; }, kPumpBoundMs));
        Run r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput().toStdString();
        return r;
    }
    std::string Rd3(int s, int c) { return app->AppState().m_radarData.Channel(s, c).m_strRd3Path; }
    int Traces() {
        ScopedLock lk(app->AppState().m_pLockTraceData);
        return app->AppState().m_radarData.Channel(0, 0).m_nLastTrace;
    }
};

// The traces of the first measurement only: a new one numbers its traces from the start position again.
std::vector<cusim::SentTrace> FirstRun(const std::vector<cusim::SentTrace>& sent) {
    std::vector<cusim::SentTrace> out;
    int32_t last = -1;
    for (const auto& t : sent) {
        if (t.slot != 0 || t.channel != 0) continue;
        if (t.traceNumber <= last) break;
        last = t.traceNumber;
        out.push_back(t);
    }
    return out;
}
}  // namespace

TEST_F(RemoteE2E, TheClientRecordsIntoTheFolderItSetAndTheSettingsSurvive) {
    GPR_SKIP_CHILD_PROCESS();
    ASSERT_TRUE(Start(RealTimeSetup(dir.Path() + "/initial", {{0, 0}}, kSamples, 0.01)));
    ASSERT_TRUE(app->AppState().pisOn);
    ASSERT_NE(app->Remote(), nullptr);
    const std::string rec = dir.Path() + "/rec";
    fs::create_directories(rec);

    Run r = Remote({"CONNECT"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "ACK_CONNECT\tDrovanik for Zarvo and T4R\n");
    // A relative folder is the client's: made absolute against its working directory.
    r = Remote({"SET_PATH", "rec"}, QString::fromStdString(dir.Path()));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "ACK_CONNECT\tDrovanik for Zarvo and T4R\nACK_SET_PATH\t" + rec + "/\n");
    r = Remote({"SET_FILE", "site"});
    EXPECT_EQ(r.out, "ACK_CONNECT\tDrovanik for Zarvo and T4R\nACK_SET_FILE\tsite\n");

    r = Remote({"--listen", "3", "START"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.rfind("ACK_CONNECT\tDrovanik for Zarvo and T4R\nACK_START\t\n", 0), 0u) << r.out;
    size_t heard = 0;
    for (size_t at = r.out.find("GPR_DATA_OK\t\n"); at != std::string::npos; at = r.out.find("GPR_DATA_OK\t\n", at + 1))
        ++heard;
    EXPECT_EQ(heard, 3u) << r.out;
    EXPECT_TRUE(app->AppState().m_bMeasuring);
    const std::string first = Rd3(0, 0);
    EXPECT_EQ(first.rfind(rec + "/site_0001", 0), 0u) << first;

    ASSERT_TRUE(PumpUntil([&] { return Traces() >= 20; }, kPumpBoundMs));
    EXPECT_EQ(Remote({"STOP"}).exitCode, 0);
    ASSERT_TRUE(PumpUntil([&] { return !app->AppState().m_bMeasuring; }, kPumpBoundMs));
    ExpectRecordingMatchesSent(FirstRun(sim->unit->SentTraces()), first, 0, 0, kInterval, kSamples);

    // With its document still open a start would continue the same files; closed, the next start numbers
    // on. A base name reaching out of the folder is refused.
    EXPECT_EQ(Remote({"CLOSE"}).exitCode, 0);
    EXPECT_TRUE(PumpUntil([&] { return app->DocManager()->DocumentCount() == 0; }, kPumpBoundMs));
    EXPECT_EQ(Remote({"START"}).exitCode, 0);
    ASSERT_TRUE(PumpUntil([&] { return app->AppState().m_bMeasuring.load(); }, kPumpBoundMs));
    const std::string second = Rd3(0, 0);
    EXPECT_EQ(second.rfind(rec + "/site_0002", 0), 0u) << second;
    ASSERT_TRUE(PumpUntil([&] { return Traces() >= 10; }, kPumpBoundMs));
    EXPECT_EQ(Remote({"STOP"}).exitCode, 0);
    ASSERT_TRUE(PumpUntil([&] { return !app->AppState().m_bMeasuring; }, kPumpBoundMs));
    EXPECT_GT(ExpectHeaderCountsFile(second, kSamples), 5u);
    EXPECT_EQ(Remote({"CLOSE"}).exitCode, 0);
    EXPECT_TRUE(PumpUntil([&] { return app->DocManager()->DocumentCount() == 0; }, kPumpBoundMs));
    // Asked with no document open: while one is, the views' last refresh after a stop may still tell the
    // newest client "GPR_DATA_OK" for the measurement's last traces.
    r = Remote({"SET_FILE", "../x"});
    EXPECT_EQ(r.exitCode, 1);  // the program kept its name, and a script learns it
    EXPECT_EQ(r.out, "ACK_CONNECT\tDrovanik for Zarvo and T4R\nACK_SET_FILE\tsite\n");
    for (const auto& e : fs::directory_iterator(rec))
        EXPECT_EQ(e.path().filename().string().rfind("site_000", 0), 0u) << e.path();

    // Unknown commands and refusals give the client's other exit codes.
    EXPECT_EQ(Remote({"start"}).exitCode, 1);
    EXPECT_EQ(Remote({"SET_PATH", "/" + QString(200, 'a')}).exitCode, 2);  // too long: refused, never cut
    EXPECT_EQ(Remote({"--timeout", "100", "--listen", "1", "STOP"}).exitCode, 2);  // no traces now

    app->ExitInstance();
    app.reset();
    Detach();
    sim.reset();
    // The next start reads them from the profile.
    ASSERT_TRUE(Start(MakeSetup()));
    EXPECT_EQ(app->AppState().m_strCurrentDir, rec + "/");
    EXPECT_EQ(app->AppState().m_strDefaultFileName, "site");
}

TEST_F(StartFixture, TheClientWithoutAServerExitsWithTwo) {
    GPR_SKIP_CHILD_PROCESS();
    QProcess p;
    p.start(GPR_REMOTE_TOOL, {"--socket", QString::fromStdString(dir.Path() + "/none.sock"), "START"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
}
#endif
