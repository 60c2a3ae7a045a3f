// A survey controller drives the program on the simulated unit while the operator's dialogs and the
// program's notices come and go: the files land in the folder and under the name sent before each start,
// and a notice that stands after a stop never holds the next start.
#include "sim_app_fixture.h"  // first: the simulator's headers come before Qt's

#include <QMessageBox>
#include <functional>

#include "recording_check.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"
#include "resources/string_table.h"
#include "shell/dk_rx5_doc.h"
#include "shell/main_frame.h"
#include "shell/remote_queue.h"
#include "shell/remote/remote_message.h"

using namespace gpr;
using namespace gpr::test;

#ifdef GPR_HAVE_CUSIM
namespace {
constexpr int kSamples = 128;

struct RemoteOrder : SimFixture {
    std::vector<std::string> replies;
    std::vector<uint32_t> notices;  // the string ids of the boxes shown

    bool StartApp() {
        if (!Start(RealTimeSetup(dir.Path() + "/initial", {{0, 0}}, kSamples, 0.01))) return false;
        app->MainFrame()->remoteSend = [this](CMainFrame::RemoteClientId, const uint8_t* data, size_t size) {
            const auto reply = remote::RemoteMessage::FromPacket(data, size);
            replies.push_back(reply ? reply->GetCommand() + " " + reply->GetArgument() : "?");
            return true;
        };
        Remote("CONNECT");
        // The program's own notices: each stands as the operator would see it, nobody answers.
        dialogs.Answer(DialogId::MessageBox, [this](DialogRequest& r) {
            notices.push_back(ScriptedDialogs::ModelOf<const Notice>(r)->stringId);
            return r.show(r.parent);
        });
        return app->AppState().pisOn;
    }
    // A packet of the controller, as the socket hands it to the frame.
    void Remote(const std::string& command, const std::string& argument = {}) {
        remote::RemoteMessage msg;
        msg.SetCommand(command);
        msg.SetArgument(argument);
        app->MainFrame()->OnCopyData(7, msg.Bytes().data(), msg.Bytes().size());
    }
    // The measurement information dialog (F3) is up while sendWhileOpen runs.
    void WithDialogOpen(std::function<void()> sendWhileOpen) {
        dialogs.Answer(DialogId::MeasurementInfo, [sendWhileOpen](DialogRequest&) {
            sendWhileOpen();
            return DialogResult{};
        });
        ASSERT_TRUE(app->Router().Dispatch(ID_VIEW_MEASUREMENT_INFO));
    }
    std::string Rd3() { return app->AppState().m_radarData.Channel(0, 0).m_strRd3Path; }
    int Traces() {
        ScopedLock lk(app->AppState().m_pLockTraceData);
        return app->AppState().m_radarData.Channel(0, 0).m_nLastTrace;
    }
    bool Measuring() { return app->AppState().m_bMeasuring.load(); }
};

TEST_F(RemoteOrder, FilesGoWhereTheValuesSentBeforeEachStartSaid) {
    ASSERT_TRUE(StartApp());
    const std::string a = dir.Path() + "/a", b = dir.Path() + "/b", c = dir.Path() + "/c";
    for (const std::string& f : {a, b, c}) fs::create_directories(f);

    WithDialogOpen([&] {
        Remote("SET_PATH", a);
        Remote("START");
        Remote("SET_PATH", b);
    });
    ASSERT_TRUE(PumpUntil([&] { return Measuring() && Traces() >= 10; }, kPumpBoundMs));
    const std::string first = Rd3();
    EXPECT_EQ(first.rfind(a + "/Profile_0001", 0), 0u) << first;

    WithDialogOpen([&] {
        Remote("STOP");
        Remote("SET_PATH", c);
        Remote("SET_FILE", "x");
        Remote("START_NEW");
    });
    ASSERT_TRUE(PumpUntil([&] { return Measuring() && Rd3() != first && Traces() >= 10; }, kPumpBoundMs));
    const std::string second = Rd3();
    EXPECT_EQ(second.rfind(c + "/x_0001", 0), 0u) << second;
    EXPECT_GE(ExpectHeaderCountsFile(first, kSamples), 10u);

    // Traces lost: the stop's loss notice stands, and the controller's next start records at once.
    sim->unit->InjectFault({cusim::Fault::TraceGap, 3});
    ASSERT_TRUE(PumpUntil([&] { return Traces() >= 30; }, kPumpBoundMs));
    Remote("STOP");
    ASSERT_TRUE(PumpUntil([&] { return !Measuring(); }, kPumpBoundMs));
    ASSERT_EQ(notices, std::vector<uint32_t>{IDS_TRACES_LOST});
    ASSERT_EQ(app->Notifier().StandingCount(), 1u);
    Remote("START_NEW");
    ASSERT_TRUE(PumpUntil([&] { return Measuring() && Rd3() != second && Traces() >= 10; }, kPumpBoundMs));
    EXPECT_EQ(Rd3().rfind(c + "/x_0002", 0), 0u) << Rd3();
    EXPECT_EQ(app->Notifier().StandingCount(), 1u);  // nobody has answered it
    const auto standing = app->MainFrame()->findChildren<QMessageBox*>();
    ASSERT_EQ(standing.size(), 1);
    EXPECT_TRUE(standing[0]->isVisible());
    // It names the measurement it is about, now that the next one records.
    EXPECT_EQ(standing[0]->windowTitle().toStdString(),
              LoadStringText(IDS_APP_TITLE) + " - " + fs::path(second).filename().string());

    Remote("STOP");
    ASSERT_TRUE(PumpUntil([&] { return !Measuring(); }, kPumpBoundMs));
    EXPECT_GE(ExpectHeaderCountsFile(second, kSamples), 30u);
    EXPECT_EQ(std::count(replies.begin(), replies.end(), "ACK_START_NEW "), 2);
}

int UnitStarts(cusim::ControlUnit& unit) {
    int n = 0;
    for (const auto& c : unit.Commands()) n += c.cmd == CMD_START_MEASUREMENT || c.cmd == CMD_START_PREP ||
                                                c.cmd == CMD_START_PREP_ALL;
    return n;
}

TEST_F(RemoteOrder, ASignalDropsAStartQueuedBehindADialog) {
    ASSERT_TRUE(StartApp());
    bool closed = false;
    app->MainFrame()->onClose = [&, close = app->MainFrame()->onClose] {
        closed = true;
        close();
    };
    WithDialogOpen([&] {
        Remote("START");
        app->CloseMainFrame();  // what SIGTERM does
    });
    ASSERT_TRUE(PumpUntil([&] { return closed; }, kPumpBoundMs));
    // Long enough for a start that slipped through to have reached the unit.
    PumpUntil([] { return false; }, 200);
    app->ExitInstance();
    EXPECT_EQ(UnitStarts(*sim->unit), 0);
    EXPECT_EQ(replies, (std::vector<std::string>{"ACK_CONNECT " + replies.front().substr(12), "ACK_START "}));
    const std::string log = ReadLog(dir.Path() + "/state");
    EXPECT_NE(log.find("remote command START dropped: the program was told to end"), std::string::npos) << log;
}

TEST_F(RemoteOrder, ThousandsOfValuesBehindADialogWaitAsOneAndLeaveTheProgramAnswering) {
    ASSERT_TRUE(StartApp());
    const std::string a = dir.Path() + "/a", b = dir.Path() + "/b";
    for (const std::string& f : {a, b}) fs::create_directories(f);
    constexpr int kValues = 8000;
    size_t mostWaiting = 0;
    replies.clear();
    WithDialogOpen([&] {
        for (int i = 0; i < kValues / 2; ++i) {
            Remote("SET_PATH", i % 2 ? b : a);
            Remote("SET_FILE", "run" + std::to_string(i));
            mostWaiting = std::max(mostWaiting, app->PendingRemoteCommands());
        }
        Remote("START");
        Remote("SET_PATH", a);
        mostWaiting = std::max(mostWaiting, app->PendingRemoteCommands());
    });
    // A folder and a name before the start, a folder after it.
    EXPECT_EQ(mostWaiting, 4u);
    ASSERT_EQ(replies.size(), static_cast<size_t>(kValues + 2));
    EXPECT_EQ(replies[kValues - 2], "ACK_SET_PATH " + b + "/");
    EXPECT_EQ(replies[kValues - 1], "ACK_SET_FILE run" + std::to_string(kValues / 2 - 1));
    ASSERT_TRUE(PumpUntil([&] { return Measuring() && Traces() >= 10; }, kPumpBoundMs));
    // The start recorded with the last values sent before it; the folder sent after it is set afterwards.
    EXPECT_EQ(Rd3().rfind(b + "/run" + std::to_string(kValues / 2 - 1) + "_0001", 0), 0u) << Rd3();
    ASSERT_TRUE(PumpUntil([&] { return app->PendingRemoteCommands() == 0; }, kPumpBoundMs));
    EXPECT_EQ(app->AppState().m_strCurrentDir, a + "/");
    Remote("STOP");
    ASSERT_TRUE(PumpUntil([&] { return !Measuring(); }, kPumpBoundMs));
}

TEST_F(RemoteOrder, BeyondTheBoundACommandOrValueIsRefusedWithError) {
    ASSERT_TRUE(StartApp());
    const std::string a = dir.Path() + "/a";
    fs::create_directories(a);
    std::vector<std::string> inside;
    WithDialogOpen([&] {
        for (size_t i = 0; i < RemoteQueue::kMaxSteps; ++i) Remote("STOP");
        replies.clear();
        Remote("START");
        Remote("SET_PATH", a);
        inside = replies;
    });
    EXPECT_EQ(inside, (std::vector<std::string>{std::string("ERROR ") + kRemoteQueueFull,
                                                std::string("ERROR ") + kRemoteQueueFull}));
    // Refused: neither ran nor was set.
    ASSERT_TRUE(PumpUntil([&] { return app->PendingRemoteCommands() == 0; }, kPumpBoundMs));
    EXPECT_FALSE(Measuring());
    EXPECT_NE(app->AppState().m_strCurrentDir, a + "/");
    // Drained, the queue takes commands again.
    replies.clear();
    Remote("SET_PATH", a);
    EXPECT_EQ(replies, std::vector<std::string>{"ACK_SET_PATH " + a + "/"});
}

// The unit vanishes: the error stop's notice stands, and the view leaves its recording look at once.
TEST_F(RemoteOrder, TheViewLeavesItsRecordingStateWhileTheErrorNoticeStands) {
    ASSERT_TRUE(StartApp());
    Remote("START");
    ASSERT_TRUE(PumpUntil([&] { return Measuring() && Traces() >= 10; }, kPumpBoundMs));
    int refreshes = 0;
    RefreshCounter counter(refreshes);
    app->ActiveDoc()->AddView(&counter);
    bool measuringAtLastRefresh = true;
    counter.onUpdate = [&] { measuringAtLastRefresh = Measuring(); };
    sim->unit->InjectFault({cusim::Fault::Disappear, 5000});
    ASSERT_TRUE(PumpUntil([&] { return !Measuring(); }, kPumpBoundMs));
    EXPECT_GE(app->Notifier().StandingCount(), 1u);  // the error, unanswered
    EXPECT_TRUE(PumpUntil([&] { return !measuringAtLastRefresh; }, kPumpBoundMs));
    app->ActiveDoc()->RemoveView(&counter);
}

}  // namespace
#endif
