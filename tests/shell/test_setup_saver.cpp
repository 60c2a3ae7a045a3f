// The set-up on disk: saved soon after every change from one place, off the user-interface thread; each
// copy of the program writes only what its own operator changed; a held profile lock holds nothing up; a
// failed save is told once.
#include "sim_app_fixture.h"  // first: the simulator's headers come before Qt's

#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "dialogs/palette_dlg.h"
#include "platform/text_file.h"
#include "resources/command_ids.h"
#include "shell/workload.h"
#include "stored_set.h"
#include "test_child.h"

extern char** environ;

using namespace gpr;
using namespace gpr::test;
namespace fs = std::filesystem;

namespace {

constexpr const char* kChildHome = "GPR_TEST_SETUP_CHILD_HOME";
constexpr int kBoundMs = 60000;  // hang guards only

void UseHome(CDK_RX5App::Setup& s, const std::string& home) {
    s.profilePath = home + "/profile.ini";
    s.appDataFolder = home + "/appdata";
    s.logBaseFolder = home + "/state";
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string OnDisk(const std::string& profile, const char* section, const char* entry) {
    IniProfileStore disk(profile);
    if (!disk.Load()) return "<unreadable>";
    return disk.GetProfileString(section, entry, "<none>");
}

// Copy A of the two copies on one home: started first, it adds a wheel and opens a file once told to, and
// waits to be killed. Run only by the test below.
TEST_F(StartFixture, SetupChildUntilKilled) {
    const char* env = std::getenv(kChildHome);
    if (!env) GTEST_SKIP() << "started by SetupOnDisk.TwoCopiesOnOneHomeKeepWhatEachSaved only";
    const std::string home = env;
    auto s = MakeSetup();
    UseHome(s, home);
    ASSERT_TRUE(Start(std::move(s)));
    std::ofstream(home + "/started") << "started";
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(home + "/go"); }, kBoundMs));
    // The operator's new wheel (through the change mark every command and dialog gives) and a file opened.
    app->AppState().m_measParams.AddWheel(CWheel("Cart", 500.0, 1));
    app->Saver().Changed();
    const std::string set = WriteStoredSet(home + "/data/line", 4, 16, [](int t, int) { return t; });
    ASSERT_NE(app->OpenDocumentFile(set), nullptr);
    ASSERT_TRUE(PumpUntil(
        [&] {
            return ReadAll(home + "/appdata/wheel_presets").find("WHEEL NAME:Cart") != std::string::npos &&
                   OnDisk(home + "/profile.ini", "Recent File List", "File1") == set;
        },
        kBoundMs));
    std::ofstream(home + "/saved") << "saved";
    PumpUntil([] { return false; }, kBoundMs);
    ADD_FAILURE() << "not killed";
}

struct SetupOnDisk : StartFixture {
    std::string home = dir.Path() + "/home";
    CDK_RX5App::Setup HomeSetup() {
        auto s = MakeSetup();
        UseHome(s, home);
        return s;
    }
    std::string Profile() const { return home + "/profile.ini"; }
};

// Copy A saves a wheel and opens a file; copy B, started before, then saves a remote SET_FILE; A is killed
// (kill -9): the wheel and the recent file are on disk, next to B's base name, also after B's exit.
TEST_F(SetupOnDisk, TwoCopiesOnOneHomeKeepWhatEachSaved) {
    fs::create_directories(home + "/tmp");
    fs::create_directories(home + "/runtime-a");
    // Its own runtime folder: copy B opens the remote-control socket.
    const pid_t child =
        test::SpawnTestChild("StartFixture.SetupChildUntilKilled", {std::string(kChildHome) + "=" + home,
                                                                    "TMPDIR=" + home + "/tmp",
                                                                    "XDG_RUNTIME_DIR=" + home + "/runtime-a"});
    ASSERT_GT(child, 0);
    auto childEnded = [&] {
        int status = 0;
        return ::waitpid(child, &status, WNOHANG) == child;
    };
    bool ended = false;
    const bool started = PumpUntil([&] { return fs::exists(home + "/started") || (ended = childEnded()); }, kBoundMs);
    bool saved = false;
    std::string reply;
    if (started && !ended) {
        ASSERT_TRUE(Start(HomeSetup()));
        std::ofstream(home + "/go") << "go";
        saved = PumpUntil([&] { return fs::exists(home + "/saved") || (ended = childEnded()); }, kBoundMs) && !ended;
        if (saved && app->MainFrame()->remoteSetFile) reply = app->MainFrame()->remoteSetFile("north").value_or("");
    }
    const bool baseNameSaved =
        saved && PumpUntil([&] { return OnDisk(Profile(), "settings", "Default file name") == "north"; }, kBoundMs);
    if (!ended) {
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    ASSERT_TRUE(saved) << "copy A ended before it saved";
    EXPECT_EQ(reply, "north");
    EXPECT_TRUE(baseNameSaved);
    const std::string set = home + "/data/line.rd3";
    EXPECT_NE(ReadAll(home + "/appdata/wheel_presets").find("WHEEL NAME:Cart"), std::string::npos)
        << ReadAll(home + "/appdata/wheel_presets") << "|" << ReadAll(Profile());
    EXPECT_EQ(OnDisk(Profile(), "Recent File List", "File1"), set);
    app->ExitInstance();
    app.reset();
    EXPECT_NE(ReadAll(home + "/appdata/wheel_presets").find("WHEEL NAME:Cart"), std::string::npos);
    EXPECT_EQ(OnDisk(Profile(), "Recent File List", "File1"), set);
    EXPECT_EQ(OnDisk(Profile(), "settings", "Default file name"), "north");
}

// A copy that cannot open the GPS port (held by another copy, gone) keeps the operator's choice on disk.
TEST_F(SetupOnDisk, ACopyThatCouldNotOpenTheGpsPortLeavesTheChoiceAsItWas) {
    fs::create_directories(home);
    std::ofstream(Profile()) << "[GPS Settings]\nLog GPS On/Off=1\nComm. Device=" << home << "/no-such-tty\n";
    ASSERT_TRUE(Start(HomeSetup()));
    EXPECT_FALSE(app->GpsPort().IsOpen());
    app->ExitInstance();
    app.reset();
    EXPECT_EQ(OnDisk(Profile(), "GPS Settings", "Log GPS On/Off"), "1");
}

// With the profile's lock held by another holder, a remote SET_FILE is answered at once (the lock's wait here
// is far longer than any guard), and the value reaches the profile once the lock is free.
TEST_F(SetupOnDisk, AHeldProfileLockHoldsNeitherTheReplyNorTheValue) {
    auto s = HomeSetup();
    s.saverTiming.lockWaitMs = 10 * 60 * 1000;
    ASSERT_TRUE(Start(std::move(s)));
    ASSERT_TRUE(app->Saver().SaveAndWait(std::chrono::milliseconds(kBoundMs)));
    ASSERT_TRUE(app->MainFrame()->remoteSetFile);
    const int lock = ::open((Profile() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    EXPECT_EQ(app->MainFrame()->remoteSetFile("held"), "held");
    EXPECT_EQ(app->AppState().m_strDefaultFileName, "held");
    ::close(lock);
    EXPECT_TRUE(PumpUntil([&] { return OnDisk(Profile(), "settings", "Default file name") == "held"; }, kBoundMs));
}

// A burst of changes is one save, counted through the writes' seam; a change of the profile alone writes
// no settings file.
TEST_F(SetupOnDisk, ABurstOfAThousandChangesIsAHandfulOfWrites) {
    std::atomic<int> fileWrites{0}, profileWrites{0};
    auto s = HomeSetup();
    s.saverIo.writeFile = [&](const std::string& path, const std::string& text) {
        ++fileWrites;
        return SaveTextFileAtomic(path, [&](TextWriter& w) { return w.WriteBytes(text.data(), text.size()); })
                   ? 0
                   : EIO;
    };
    s.saverIo.saveProfile = [&](SetupSaver::Clock::time_point deadline, const std::function<bool()>& giveUp) {
        ++profileWrites;
        return static_cast<IniProfileStore&>(app->Profile()).SaveMerged(deadline, giveUp);
    };
    ASSERT_TRUE(Start(std::move(s)));
    ASSERT_TRUE(app->Saver().SaveAndWait(std::chrono::milliseconds(kBoundMs)));
    fileWrites = 0;
    profileWrites = 0;
    for (int i = 0; i < 1000; ++i) app->MainFrame()->remoteSetFile("site" + std::to_string(i));
    ASSERT_TRUE(PumpUntil([&] { return OnDisk(Profile(), "settings", "Default file name") == "site999"; }, kBoundMs));
    EXPECT_GE(profileWrites.load(), 1);
    EXPECT_LE(profileWrites.load(), 3);
    EXPECT_EQ(fileWrites.load(), 0);
    // The counters are this test's: the program ends before they go.
    app->ExitInstance();
    app.reset();
}

// Temporary files a killed save left are removed at the next start; a young one may be another copy's save
// under way and stays.
TEST_F(SetupOnDisk, LeftoverTemporaryFilesAreRemovedAtTheStart) {
    fs::create_directories(home + "/appdata");
    const std::string oldSettings = home + "/appdata/preset_param.tmp0123abcd";
    const std::string oldProfile = Profile() + ".tmpdeadbeef";
    const std::string young = home + "/appdata/wheel_presets.tmp00000001";
    const std::string foreign = home + "/appdata/notes.tmp0123abcd";
    for (const std::string& f : {oldSettings, oldProfile, young, foreign}) std::ofstream(f) << "PRESET NAME:half";
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const std::string& f : {oldSettings, oldProfile, foreign}) fs::last_write_time(f, longAgo);
    ASSERT_TRUE(Start(HomeSetup()));
    EXPECT_FALSE(fs::exists(oldSettings));
    EXPECT_FALSE(fs::exists(oldProfile));
    EXPECT_TRUE(fs::exists(young));
    EXPECT_TRUE(fs::exists(foreign));
}

// A failing save is told once, naming the file; again only after a later save succeeded and then failed.
TEST_F(SetupOnDisk, AFailingSaveIsToldOnceUntilASuccess) {
    fs::create_directories(Profile());  // a folder where the profile should be: every save fails
    Create(HomeSetup());
    std::vector<std::string> notices;
    dialogs.Answer(DialogId::MessageBox, [&](DialogRequest& r) {
        // Only the saver's notices (and the marker below); a start without a unit has its own.
        const Notice* n = ScriptedDialogs::ModelOf<const Notice>(r);
        if (n && (n->text == "marker" || n->text.rfind("Saving the settings", 0) == 0)) notices.push_back(n->text);
        return QtNotifier::BoxResult(Answer::Ok);
    });
    ASSERT_TRUE(app->InitInstance());
    auto change = [&](const std::string& name) {
        app->MainFrame()->remoteSetFile(name);
        app->Saver().SaveAndWait(std::chrono::milliseconds(kBoundMs));
        // Whatever the saver posted is shown before this marker.
        notices.erase(std::remove(notices.begin(), notices.end(), "marker"), notices.end());
        app->Notifier().PostText("marker");
        PumpUntil([&] { return std::find(notices.begin(), notices.end(), "marker") != notices.end(); }, kBoundMs);
        notices.pop_back();
    };
    change("a");
    change("b");
    ASSERT_EQ(notices.size(), 1u) << ::testing::PrintToString(notices);
    EXPECT_NE(notices[0].find(Profile()), std::string::npos) << notices[0];
    fs::remove(Profile());
    change("c");
    EXPECT_EQ(OnDisk(Profile(), "settings", "Default file name"), "c");
    EXPECT_EQ(notices.size(), 1u);
    fs::remove(Profile());
    fs::create_directories(Profile());
    change("d");
    change("e");
    EXPECT_EQ(notices.size(), 2u);
    dialogs.Answer(DialogId::MessageBox, [](DialogRequest&) { return QtNotifier::BoxResult(Answer::Ok); });
}

// The workload bar's gain and the palette editor's OK reach the disk when they change, not at the exit.
TEST_F(SetupOnDisk, TheGainAndThePaletteReachTheDiskWhenTheyChange) {
    ASSERT_TRUE(Start(HomeSetup()));
    app->MainFrame()->WorkloadBar()->GainSlider()->setValue(23);
    EXPECT_TRUE(PumpUntil([&] { return OnDisk(Profile(), "settings", "colorscale") == "23000"; }, kBoundMs));
    dialogs.AnswerDialog<CPaletteDlg>(DialogId::Palette, [](CPaletteDlg& d) {
        d.m_work.m_colors[5] = 1193046;
        return 1;
    });
    ASSERT_TRUE(app->Router().Dispatch(ID_VIEW_PALETTE_MANAGER));
    EXPECT_TRUE(PumpUntil([&] { return ReadAll(home + "/appdata/palette").find("\r\n1193046\r\n") != std::string::npos; },
                          kBoundMs));
}

// The sensor window's place, written when the program closes, goes with the exit's one save: it is on disk
// once the exit returned, not entry by entry afterwards (each such save waits for a lock another program
// may hold).
TEST_F(SetupOnDisk, TheSensorWindowsPlaceGoesWithTheExitsSave) {
    ASSERT_TRUE(Start(HomeSetup()));
    ASSERT_TRUE(app->Router().Dispatch(ID_VIEW_SENSOR_DATA));
    ASSERT_NE(app->MainFrame()->EmWnd(), nullptr);
    app->MainFrame()->EmWnd()->setGeometry(140, 120, 300, 200);
    const QRect placed = app->MainFrame()->EmWnd()->geometry();
    app->MainFrame()->close();
    app->ExitInstance();
    EXPECT_EQ(OnDisk(Profile(), "settings", "EM_view_pos_left"), std::to_string(placed.left()));
    EXPECT_EQ(OnDisk(Profile(), "settings", "EM_view_pos_right"), std::to_string(placed.left() + placed.width()));
    EXPECT_FALSE(static_cast<IniProfileStore&>(app->Profile()).HasChanges());
}

}  // namespace
