// Start-up and shut-down of the application object: the unit absent, answering, vanishing; the log
// switch; the unit check off; a frame that cannot be made; threads at the end.
#include "sim_app_fixture.h"  // first: the simulator's headers come before Qt's

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMainWindow>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <future>
#include <thread>

#include "model/display_settings.h"
#include "model/logger.h"
#include "platform/paths.h"
#include "resources/string_ids.h"
#include "shell/signal_pipe.h"

using namespace gpr;
using namespace gpr::test;

TEST_F(StartFixture, UnitAbsent) {
    const size_t before = ThreadCount();
    auto s = MakeSetup();
    s.showWindow = true;
    s.pollIntervalMs = 24 * 3600 * 1000;  // a pause no exit could wait out
    ASSERT_TRUE(Start(s));
    CAppState& st = app->AppState();
    EXPECT_FALSE(st.pisOn);
    EXPECT_EQ(pair.SentCount(), 0u);  // no adapter: nothing reached any wire
    EXPECT_TRUE(app->MainFrame()->isMaximized());
    ASSERT_NE(app->PollThread(), nullptr);
    EXPECT_TRUE(app->PollThread()->Running());
    EXPECT_EQ(st.m_nBattery, 600);
    EXPECT_EQ(st.m_dwLastRedraw, 0u);
    EXPECT_EQ(st.m_strCurrentDir.back(), '/');  // the documents folder

    // The poll thread makes its first attempt at once and then goes into its pause.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (app->PollThread()->Attempts() == 0 && std::chrono::steady_clock::now() < guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(app->PollThread()->Attempts(), 1);

    // Exit with no unit: the stop is tried and the exit completes, which it can only do by waking the poll
    // thread from its day-long pause.
    EXPECT_EQ(WithHangGuard("ExitInstance", [&] { return app->ExitInstance(); }), 0);
    EXPECT_FALSE(app->PollThread()->Running());
    EXPECT_EQ(app->PollThread()->Attempts(), 1);  // woken to end, not to try again
    EXPECT_TRUE(fs::exists(dir.Path() + "/appdata/palette"));  // saved at exit
    app.reset();
    EXPECT_EQ(ThreadCount(), before);  // every thread the object started is joined
}

TEST_F(StartFixture, UnitCheckOffSendsNothingAndTheLogBeginsAtItsSwitch) {
    pair.SetAdapters({{"sim0", "sim0", {2, 0, 0, 0, 0, 1}}});
    auto s = MakeSetup();
    s.loadSettings = [](CAppState& st) {
        st.m_bEnableCuCheck = false;
        g_bDebugLog = true;  // "DebugLog" 1
    };
    s.pollIntervalMs = 20;
    g_bDebugLog = false;
    ASSERT_TRUE(Start(s));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // several poll passes
    EXPECT_EQ(pair.OpenCount(), 0);
    EXPECT_EQ(pair.SentCount(), 0u);
    EXPECT_FALSE(app->AppState().pisOn);
    app->ExitInstance();
    app.reset();
    g_bDebugLog = false;

    const std::string log = ReadLog(dir.Path() + "/state");
    const size_t first = log.find("CDK_RX5App::InitInstance()");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("Register doc templates", first), std::string::npos);
    EXPECT_LT(log.find("Register doc templates"), log.find("Create main MDI Frame window"));
    EXPECT_EQ(log.find("Enter method"), std::string::npos);
    EXPECT_EQ(log.find("SetRegistryKey"), std::string::npos);
    EXPECT_NE(log.find("Leaving method"), std::string::npos);
}

TEST_F(StartFixture, FrameCreationFailsBeforeAnyThreadStarts) {
    const size_t before = ThreadCount();
    auto s = MakeSetup();
    s.frameResource = 999;  // no such toolbar
    EXPECT_FALSE(Start(s));
    EXPECT_EQ(app->MainFrame(), nullptr);
    EXPECT_EQ(app->PollThread(), nullptr);
    app->Router().Dispatch(0);  // the router copes without frame or documents
    EXPECT_EQ(app->ExitInstance(), 0);
    app.reset();
    EXPECT_EQ(ThreadCount(), before);
}

#ifdef GPR_HAVE_CUSIM

TEST_F(SimFixture, UnitAnswersKillSwitchModulesAndCalibrationInOrderUnderTheLocks) {
    Attach();
    auto s = MakeSetup();
    s.loadSettings = [](CAppState& st) {
        st.m_bEnableCuCheck = true;
        st.m_strCurrentDir = "/tmp/";
        st.m_measParams.m_nCountry = 0x1234;
    };
    s.pollIntervalMs = 60000;  // the poll thread stays in its pause
    Create(s);
    CAppState& st = app->AppState();

    // The order the connect takes its two locks in: another thread holds the driver lock while the
    // start-up runs. Taken start first, the start-up is seen holding the start lock, nothing sent yet,
    // waiting for the driver lock; taken the other way round, it would wait for the driver lock with the
    // start lock still free.
    std::promise<void> driverHeld;
    bool startHeldFirst = false;
    size_t sentBeforeDriver = 0;
    std::thread holder([&] {
        ScopedLock driver(st.m_pLockDriver);
        driverHeld.set_value();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // a hang guard only
        while (!startHeldFirst && std::chrono::steady_clock::now() < until) {
            if (st.m_pLockStart->TryLock()) {
                st.m_pLockStart->Unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } else {
                startHeldFirst = true;
                sentBeforeDriver = Sends().size();
            }
        }
    });
    driverHeld.get_future().wait();
    const bool started = app->InitInstance();
    holder.join();
    ASSERT_TRUE(started);
    EXPECT_TRUE(startHeldFirst) << "the start lock was not taken before the driver lock";
    EXPECT_EQ(sentBeforeDriver, 0u);

    // The start-up's own commands: the device-poll thread, started last, makes its first attempt at once.
    std::vector<Sent> log;
    for (const Sent& x : Sends())
        if (x.thread == std::this_thread::get_id()) log.push_back(x);
    EXPECT_TRUE(st.pisOn);
    ASSERT_FALSE(log.empty());

    size_t kill = log.size(), slotInfo = log.size(), calib = log.size();
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].cmd == CMD_SET_KILLSWITCH && kill == log.size()) kill = i;
        if (log[i].cmd == CMD_READ_SLOT_INFO && slotInfo == log.size() && i > kill) slotInfo = i;
        if (log[i].cmd == CMD_READ_CALIBRATION && calib == log.size()) calib = i;
    }
    ASSERT_LT(kill, log.size());
    EXPECT_LT(kill, slotInfo);
    EXPECT_LT(slotInfo, calib);
    ASSERT_LT(calib, log.size());
    const auto received = sim->unit->Commands();
    ASSERT_GE(received.size(), log.size());
    for (size_t i = 0; i < log.size(); ++i) EXPECT_EQ(received[i].cmd, log[i].cmd) << "command " << i;
    for (const auto& c : sim->unit->Commands())
        if (c.cmd == CMD_SET_KILLSWITCH) {
            EXPECT_EQ(c.par1, 0x34u);
        }
    // Connecting holds the start lock and the driver lock; everything else the driver lock alone.
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_TRUE(log[i].driver) << "command " << log[i].cmd;
        EXPECT_EQ(log[i].start, i < kill) << "command " << log[i].cmd;
    }
}

TEST_F(SimFixture, TheUnitVanishingBeforeExitStillLetsTheExitComplete) {
    Attach();
    auto s = MakeSetup();
    s.pollIntervalMs = 24 * 3600 * 1000;  // a pause no exit could wait out
    ASSERT_TRUE(Start(s));
    ASSERT_TRUE(app->AppState().pisOn);
    // The unit goes: its frames are taken but never answered.
    std::atomic<int> stops{0};
    pair.SetPeerHandler([&](const uint8_t* f, size_t n) {
        if (n > 17 && ((f[16] << 8) | f[17]) == CMD_STOP_MEASUREMENT) ++stops;
    });
    // The exit returns, so the silent unit cost it only the link's bounded waits and the poll thread was
    // woken from its pause.
    EXPECT_EQ(WithHangGuard("ExitInstance", [&] {
                  const int code = app->ExitInstance();
                  app.reset();
                  return code;
              }),
              0);
    EXPECT_GE(stops.load(), 1);
}
#endif

TEST_F(StartFixture, ASignalDuringStartUpClosesTheFrameOnceTheLoopRuns) {
    RecordBoxes([](const Notice&) { return Answer::Ok; });
    app = std::make_unique<CDK_RX5App>(MakeSetup());
    app->CloseMainFrame();  // before the frame exists
    ASSERT_TRUE(app->InitInstance());
    EXPECT_TRUE(ExecUntilQuit(5000));
    EXPECT_FALSE(app->MainFrame()->isVisible());
}

TEST_F(AppFixture, NewTraceHandlerLetsTheNextTracePostAgain) {
    int posts = 0;
    app->Post().SetHandler(WM_NEWTRACE, [&](uintptr_t, intptr_t) { ++posts; });
    app->Measure().PostNewTrace();
    app->Measure().PostNewTrace();  // coalesced: one is pending
    QCoreApplication::processEvents();
    EXPECT_EQ(posts, 1);
    app->Measure().PostNewTrace();  // still pending: nobody handled it
    QCoreApplication::processEvents();
    EXPECT_EQ(posts, 1);
    app->OnNewTrace();  // the application's handler clears the mark
    app->Measure().PostNewTrace();
    QCoreApplication::processEvents();
    EXPECT_EQ(posts, 2);
}

// A first start in an empty home: the settings-file messages reach the operator before the main window, the
// default palette is installed without a warning, and the empty profile gives its values (gain 11 among them).
TEST_F(StartFixture, FirstStartShowsTheSettingsMessagesBeforeTheFrameAndInstallsThePalette) {
    Create(MakeSetup());
    std::vector<bool> frameThere;
    RecordBoxes([&](const Notice&) {
        frameThere.push_back(app->MainFrame() != nullptr);
        return Answer::Ok;
    });
    CAppState& st = app->AppState();
    st.m_display.m_nGain = 3;  // values the empty profile must replace
    st.m_nScale = 2;
    st.m_fVelocity = 5.0f;
    st.m_nIfaceIndex = 4;
    st.m_bContrastVisible = true;
    st.m_bNavigatorVisible = false;
    st.m_bTraceInfoVisible = true;
    st.m_bEnableCuCheck = false;
    st.m_nTagInterval = 1;
    st.m_nTagMultiplier = 1;
    g_bDebugLog = true;
    ASSERT_TRUE(app->InitInstance());

    EXPECT_EQ(boxes, (std::vector<uint32_t>{IDS_LOAD_MEAS_PARAMS_FAIL, IDS_LOAD_GLOBALS_FAIL, IDS_LOAD_ANTENNAS_FAIL,
                                            IDS_LOAD_WHEELS_FAIL}));
    EXPECT_EQ(frameThere, std::vector<bool>(4, false));
    ASSERT_EQ(st.m_measParams.PresetCount(), 1);
    EXPECT_EQ(st.m_measParams.PresetAt(0)->m_strName, "500 MHz shielded");

    const std::string palette = dir.Path() + "/appdata/palette";
    EXPECT_EQ(ReadFileBytes(palette), ReadFileBytes(GPR_DEMO_PALETTE));
    for (int i = 0; i < CDisplaySettings::kColors; ++i) EXPECT_EQ(st.m_display.m_colors[i], i * 0x040404u) << i;

    EXPECT_EQ(st.m_display.m_nGain, 11);
    EXPECT_EQ(st.m_strCurrentDir, DocumentsFolder() + "/");
    EXPECT_EQ(st.m_strDefaultFileName, "Profile");
    EXPECT_EQ(st.m_nScale, 0);  // depth axis
    EXPECT_EQ(st.m_fVelocity, 100.0f);
    EXPECT_EQ(st.m_nIfaceIndex, 0);
    EXPECT_FALSE(st.m_bContrastVisible);
    EXPECT_TRUE(st.m_bNavigatorVisible);
    EXPECT_FALSE(st.m_bTraceInfoVisible);
    EXPECT_TRUE(st.m_bEnableCuCheck);
    EXPECT_EQ(st.m_nTagInterval, 10);
    EXPECT_EQ(st.m_nTagMultiplier, 10);
    EXPECT_FALSE(g_bDebugLog);

    boxes.clear();
    app->ExitInstance();
    EXPECT_TRUE(boxes.empty());
    for (const char* f : {"last_used_param", "preset_param", "global_settings", "wheel_presets"})
        EXPECT_TRUE(fs::is_regular_file(dir.Path() + "/appdata/" + f)) << f;
}

// A save that fails at exit (here a folder where the file goes) is told once, naming the file; the other
// files are written, and the destructor does not save again.
TEST_F(StartFixture, AFailedSettingsSaveAtExitIsTold) {
    ASSERT_TRUE(Start(MakeSetup()));
    ASSERT_TRUE(app->Saver().SaveAndWait(std::chrono::milliseconds(kPumpBoundMs)));
    const std::string file = dir.Path() + "/appdata/last_used_param";
    fs::remove(file);
    fs::create_directories(file + "/blocked");
    CAppState& st = app->AppState();
    st.m_measParams.m_param[0][0].m_nSamples = 256;
    st.m_measParams.m_bBeeper = true;
    testing::internal::CaptureStderr();
    app->ExitInstance();
    app.reset();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string told = "Saving the settings to " + file + " failed";
    EXPECT_NE(err.find(told), std::string::npos) << err;
    EXPECT_NE(ReadFileBytes(dir.Path() + "/appdata/global_settings").find("BEEPER:1\r\n"), std::string::npos);
}

// SIGTERM while a start-up box waits for the operator: the box is answered, start-up shows no further box,
// and the frame closes as soon as the loop runs; the exit saves as usual.
TEST_F(StartFixture, ASignalDuringAStartUpBoxEndsTheProgramInOrder) {
    Create(MakeSetup());
    SignalPipe pipe([this](int) { app->CloseMainFrame(); });
    ASSERT_TRUE(pipe.Ok());
    // The box stays up, its loop running, until the signal has ended it.
    dialogs.Answer(DialogId::MessageBox, [this](DialogRequest& r) {
        boxes.push_back(ScriptedDialogs::ModelOf<const Notice>(r)->stringId);
        std::raise(SIGTERM);
        EXPECT_TRUE(PumpUntil([this] { return dialogs.Cancelled(); }, 5000));
        return DialogResult{};
    });
    ASSERT_TRUE(app->InitInstance());
    EXPECT_EQ(boxes, std::vector<uint32_t>{IDS_LOAD_MEAS_PARAMS_FAIL});
    EXPECT_TRUE(ExecUntilQuit(5000));  // the frame's close ended the loop
    app->ExitInstance();
    EXPECT_TRUE(fs::is_regular_file(dir.Path() + "/appdata/last_used_param"));  // the exit ran its saves
}
