// A recording killed without warning (SIGKILL: as a crash or a power loss) is found at the next start:
// its headers get the counts of their data files, and the operator is told once. A copy of the program
// started while it still records leaves it alone.
#include "sim_app_fixture.h"  // first: the simulator's headers come before Qt's

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "model/logger.h"
#include "model/recording_marker.h"
#include "recording_check.h"
#include "test_child.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"

extern char** environ;

using namespace gpr;
using namespace gpr::test;

#ifdef GPR_HAVE_CUSIM
namespace {

constexpr int kSamples = 128;
constexpr const char* kChildHome = "GPR_TEST_RECORDING_CHILD_HOME";

// The paths of one program "installation" that the child and the later starts share.
void UseHome(CDK_RX5App::Setup& s, const std::string& home) {
    s.profilePath = home + "/profile.ini";
    s.appDataFolder = home + "/appdata";
    s.logBaseFolder = home + "/state";
}

size_t CountId(const std::vector<uint32_t>& boxes, uint32_t id) {
    return static_cast<size_t>(std::count(boxes.begin(), boxes.end(), id));
}

// The child: the program recording until it is killed. Run only by the test below.
TEST_F(SimFixture, RecordingChildUntilKilled) {
    const char* home = std::getenv(kChildHome);
    if (!home) GTEST_SKIP() << "started by InterruptedRecording only";
    auto s = RealTimeSetup(std::string(home) + "/data", {{0, 0}, {1, 1}}, kSamples, 0.01);
    UseHome(s, home);
    s.timings.headerUpdateMs = 50;
    ASSERT_TRUE(Start(std::move(s)));
    ASSERT_TRUE(app->AppState().pisOn);
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_START));
    const std::string rad = app->AppState().m_radarData.Channel(0, 0).m_strRadPath;
    // The periodic update has put a count on disk: then the parent may kill.
    ASSERT_TRUE(PumpUntil([&] { return RadValue(ReadFileBytes(rad), "LAST TRACE") >= 20; }, kPumpBoundMs));
    std::ofstream(std::string(home) + "/ready") << "ready";
    PumpUntil([] { return false; }, kPumpBoundMs);
    ADD_FAILURE() << "not killed";
}

struct InterruptedRecording : StartFixture {
    std::string home = dir.Path() + "/home";
    // Starts the program on the shared home, without a unit, and closes it again; the boxes it showed.
    std::vector<uint32_t> StartAndClose() {
        boxes.clear();
        auto s = MakeSetup();
        UseHome(s, home);
        EXPECT_TRUE(Start(std::move(s)));
        app->ExitInstance();
        app.reset();
        return boxes;
    }
};

TEST_F(InterruptedRecording, IsRepairedAtTheNextStartAndToldOnce) {
    fs::create_directories(home);
    // The child is this test program, running the child test with the shared home.
    // Its own temporary folders go below ours: a killed child removes nothing.
    fs::create_directories(home + "/tmp");
    const pid_t child = test::SpawnTestChild("SimFixture.RecordingChildUntilKilled",
                                             {std::string(kChildHome) + "=" + home, "TMPDIR=" + home + "/tmp"});
    ASSERT_GT(child, 0);
    const bool ready = PumpUntil([&] {
        int status = 0;
        return fs::exists(home + "/ready") || ::waitpid(child, &status, WNOHANG) == child;
    }, kPumpBoundMs);
    // A second copy of the program started while the first records: the recording is not its to repair.
    std::vector<uint32_t> second;
    std::vector<std::string> records;
    std::string radWhileRecording;
    if (ready && fs::exists(home + "/ready")) {
        records = recording_marker::RecordPaths(home + "/appdata");
        second = StartAndClose();
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(ready && fs::exists(home + "/ready")) << "the child ended before recording";
    EXPECT_EQ(CountId(second, IDS_RECORDING_REPAIRED) + CountId(second, IDS_RECORDING_NOT_REPAIRED), 0u);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(recording_marker::RecordPaths(home + "/appdata"), records);

    // The next start repairs the set and says so once, in its log too.
    std::ofstream(home + "/profile.ini") << "[settings]\nDebugLog=1\n";
    const std::vector<uint32_t> first = StartAndClose();
    g_bDebugLog = false;
    EXPECT_EQ(CountId(first, IDS_RECORDING_REPAIRED), 1u);
    size_t sets = 0;
    for (const auto& e : fs::directory_iterator(home + "/data"))
        if (e.path().extension() == ".rd3") {
            ++sets;
            EXPECT_GT(ExpectHeaderCountsFile(e.path().string(), kSamples), 0u);
        }
    EXPECT_EQ(sets, 2u);
    EXPECT_NE(ReadLog(home + "/state").find("Profile_0001 was interrupted"), std::string::npos);
    // The start after it has nothing to say.
    EXPECT_EQ(CountId(StartAndClose(), IDS_RECORDING_REPAIRED), 0u);
    g_bDebugLog = false;
}

// A set on a stick that is not plugged in: told truly at every start, once each, and kept for the start
// that finds the stick again.
TEST_F(InterruptedRecording, ASetWhoseFolderIsAbsentIsToldAtEachStartAndKept) {
    fs::create_directories(home + "/appdata");
    const std::string stick = home + "/stick/data/";
    const std::string record = home + "/appdata/open_recording-abc123";
    std::ofstream(record) << "SET:" << stick << "Profile_0001\r\nFOLDER:" << stick << "\r\nNAME:Profile_0001\r\nRAD:"
                          << stick << "Profile_0001_A1.rad\r\nRD3:" << stick << "Profile_0001_A1.rd3\r\n";
    for (int start = 0; start < 2; ++start) {
        const std::vector<uint32_t> shown = StartAndClose();
        EXPECT_EQ(CountId(shown, IDS_RECORDING_NOT_REPAIRED), 1u);
        EXPECT_EQ(CountId(shown, IDS_RECORDING_REPAIRED), 0u);
        EXPECT_TRUE(fs::exists(record));
    }
}

// A set of five traces whose header still says none, and the record a killed copy left of it.
void PlantInterruptedSet(const std::string& home) {
    const std::string data = home + "/data/";
    fs::create_directories(data);
    fs::create_directories(home + "/appdata");
    std::ofstream(data + "Profile_0001.rad") << "SAMPLES:" << kSamples << "\r\nLAST TRACE:0\r\n";
    std::ofstream(data + "Profile_0001.rd3", std::ios::binary) << std::string(kSamples * 2 * 5, '\0');
    std::ofstream(home + "/appdata/open_recording-killed") << "SET:" << data << "Profile_0001\r\nFOLDER:" << data
                                                          << "\r\nNAME:Profile_0001\r\nRAD:" << data
                                                          << "Profile_0001.rad\r\nRD3:" << data << "Profile_0001.rd3\r\n";
}

constexpr const char* kBoxChildHome = "GPR_TEST_REPAIR_BOX_CHILD_HOME";

// The child: a start that shows the repair box and is killed before the operator answers it.
TEST_F(InterruptedRecording, RepairBoxChildUntilKilled) {
    const char* childHome = std::getenv(kBoxChildHome);
    if (!childHome) GTEST_SKIP() << "started by InterruptedRecording only";
    auto s = MakeSetup();
    UseHome(s, childHome);
    Create(std::move(s));
    // The box as the program shows it: a modal box waits here for the answer that never comes; a box that
    // stands opens for real and the start goes on. Either way the file says so once the program waits for
    // the operator.
    const std::string shown = std::string(childHome) + "/box";
    bool standing = false;
    dialogs.Answer(DialogId::MessageBox, [&](DialogRequest& r) {
        const Notice* n = ScriptedDialogs::ModelOf<const Notice>(r);
        if (!n || n->stringId != IDS_RECORDING_REPAIRED) return QtNotifier::BoxResult(Answer::Ok);
        if (!dialogs.InLoop()) {
            standing = true;
            return r.show(r.parent);
        }
        std::ofstream(shown) << n->text;
        for (;;) ::pause();
    });
    if (app->InitInstance() && standing) {
        std::ofstream(shown) << "standing";
        PumpUntil([] { return false; }, kPumpBoundMs);
    }
    ADD_FAILURE() << "no repair box";
}

// The record stays until the operator answered the repair box: a start killed while its box stands leaves
// it, and the next start tells the set again; once answered, it is gone.
TEST_F(InterruptedRecording, AStartKilledBeforeTheRepairBoxWasAnsweredLeavesTheSetToTellAgain) {
    PlantInterruptedSet(home);
    const pid_t child = test::SpawnTestChild("InterruptedRecording.RepairBoxChildUntilKilled",
                                             {std::string(kBoxChildHome) + "=" + home});
    ASSERT_GT(child, 0);
    const bool shown = PumpUntil([&] {
        int status = 0;
        return fs::exists(home + "/box") || ::waitpid(child, &status, WNOHANG) == child;
    }, kPumpBoundMs);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(shown && fs::exists(home + "/box")) << "the child showed no repair box";
    // The child repaired the header before it told; the record waits for the box's answer.
    EXPECT_EQ(RadValue(ReadFileBytes(home + "/data/Profile_0001.rad"), "LAST TRACE"), 5);
    EXPECT_EQ(recording_marker::RecordPaths(home + "/appdata").size(), 1u);
    // The next start tells the set again, and once answered the record is gone.
    EXPECT_EQ(CountId(StartAndClose(), IDS_RECORDING_REPAIRED), 1u);
    EXPECT_TRUE(recording_marker::RecordPaths(home + "/appdata").empty());
    EXPECT_EQ(CountId(StartAndClose(), IDS_RECORDING_REPAIRED), 0u);
}

// A kept record (its set not there) is asked about: "No" (also the box's safe answer) keeps trying at later
// starts, "Yes" lets it go.
TEST_F(InterruptedRecording, TheOperatorLetsGoOfAKeptRecordOnlyByAnsweringYes) {
    fs::create_directories(home + "/appdata");
    const std::string stick = home + "/stick/";
    const std::string record = home + "/appdata/open_recording-stick";
    std::ofstream(record) << "SET:" << stick << "P\r\nFOLDER:" << stick << "\r\nNAME:P\r\nRAD:" << stick
                          << "P.rad\r\nRD3:" << stick << "P.rd3\r\n";
    for (Answer answer : {Answer::No, Answer::Yes}) {
        boxes.clear();
        auto s = MakeSetup();
        UseHome(s, home);
        Create(std::move(s));
        std::string asked;
        RecordBoxes([&](const Notice& n) {
            if (n.stringId == IDS_RECORDING_NOT_REPAIRED) {
                asked = n.text;
                EXPECT_EQ(n.buttons, Buttons::YesNo);
                EXPECT_EQ(n.defaultAnswer, Answer::No);
                return answer;
            }
            return Answer::Ok;
        });
        ASSERT_TRUE(app->InitInstance());
        app->ExitInstance();
        app.reset();
        EXPECT_NE(asked.find("Give up the kept records?"), std::string::npos) << asked;
        EXPECT_EQ(fs::exists(record), answer == Answer::No);
    }
}

}  // namespace
#endif
