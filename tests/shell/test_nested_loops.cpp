// Every dialog, box and pop-up menu runs an event loop of its own. While one is
// up, a signal and the remote commands still arrive; none of them may run
// inside it (the code that opened it still uses its document and view when it
// returns). A signal ends whatever is open as Cancel and the program in order;
// a remote command runs once the loop has returned; "SET_PATH"/"SET_FILE" are
// applied after it, never undone by it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPoint>
#include <QPushButton>
#include <QTest>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <utility>

#include "app_fixture.h"
#include "dialogs/antenna_list_model.h"
#include "dialogs/mark_dlg.h"
#include "dialogs/new_dialog_model.h"
#include "dialogs/noise_test_dlg.h"
#include "dialogs/param_dlg.h"
#include "dialogs/palette_dlg.h"
#include "model/logger.h"
#include "display/channel_tree.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"
#include "shell/dk_rx5_doc.h"
#include "shell/remote/remote_message.h"
#include "shell/shell_view.h"
#include "shell/signal_pipe.h"

using namespace gpr;
using namespace gpr::test;
namespace fs = std::filesystem;

namespace {

struct Opener {
    DialogId id;
    // Opens it as the operator would (the command that shows it).
    std::function<void(CDK_RX5App&)> open;
    // The real dialog, box or menu is shown and ended (by the signal, or as the operator would), not a script.
    bool real = false;
};

// Failures name the row, not its bytes.
void PrintTo(const Opener& o, std::ostream* os) { *os << DialogName(o.id) << (o.real ? " (real)" : ""); }

// A question box stays modal whatever kind of box the program makes of a plain message.
constexpr const char* kQuestion = "a question";
void AskQuestion() { GetNotifier()->Ask(kQuestion, Buttons::YesNo, Icon::Question, Answer::No); }

// The measurement settings dialog's own openers: the preset name and the hidden antenna test.
void FromSettings(CDK_RX5App& a, std::function<void(CParamDlg&)> inside) {
    auto& dialogs = static_cast<ScriptedDialogs&>(a.Dialogs());
    dialogs.Answer(DialogId::MeasurementSettings, [&a, inside](DialogRequest& r) {
        CParamDlg dlg(r.parent, a.Measure(), &a.Dialogs());
        inside(dlg);
        return DialogResult{};
    });
    EXPECT_TRUE(a.EditMeasureSettings(a.MainFrame()));
}

void Dispatch(CDK_RX5App& a, uint32_t id) { EXPECT_TRUE(a.Router().Dispatch(id)) << id; }

// A chooser opened from inside the dialog that command shows: its script opens
// the chooser, then closes as Cancel.
template <class Dialog>
void FromInside(CDK_RX5App& a, DialogId outer, uint32_t command, void (Dialog::*open)()) {
    auto& dialogs = static_cast<ScriptedDialogs&>(a.Dialogs());
    dialogs.AnswerDialog<Dialog>(outer, [open](Dialog& d) { return (d.*open)(), 0; });
    Dispatch(a, command);
}

void OpenMarkerColour(CMarkDlg& d) {
    QTest::mouseDClick(&d, Qt::LeftButton, {}, d.ColourSquare(0).center());
}

void OpenViewMenu(CDK_RX5App& a) {
    auto* view = static_cast<CShellView*>(a.DocManager()->GetActiveView());
    ASSERT_NE(view, nullptr);
    view->OnRButtonUp(QPoint(60, 60));
}

// Every dialog, box and menu the program can show, each with a way to open it
// with a document open; the real menu, box and file chooser besides.
std::vector<Opener> Openers() {
    return {
        // A question: a box that only informs runs no loop (NestedLoops.ANoticeHoldsNothing).
        {DialogId::MessageBox, [](CDK_RX5App&) { AskQuestion(); }},
        {DialogId::MessageBox, [](CDK_RX5App&) { AskQuestion(); }, true},
        {DialogId::About, [](CDK_RX5App& a) { Dispatch(a, ID_APP_ABOUT); }},
        {DialogId::FileOpen, [](CDK_RX5App& a) { Dispatch(a, ID_FILE_OPEN); }},
        {DialogId::FileOpen, [](CDK_RX5App& a) { Dispatch(a, ID_FILE_OPEN); }, true},
        // Measurement Settings and New wheel calibration need a unit for their
        // commands' rules.
        {DialogId::NewMeasurement, [](CDK_RX5App& a) { a.OnMeasurementSettings(); }},
        {DialogId::DataFolder,
         [](CDK_RX5App& a) {
             auto& dialogs = static_cast<ScriptedDialogs&>(a.Dialogs());
             dialogs.AnswerModel<NewDialogModel>(DialogId::NewMeasurement, [](QWidget*, NewDialogModel& d) {
                 d.Open();
                 d.OnBrowse();
                 return 0;
             });
             a.OnMeasurementSettings();
         }},
        {DialogId::HardwareSetup, [](CDK_RX5App& a) { Dispatch(a, ID_TOOLS_HARDWARE_SETUP); }},
        {DialogId::AntennaList, [](CDK_RX5App& a) { Dispatch(a, ID_TOOLS_EDIT_ANTENNA_LIST); }},
        {DialogId::StringEntry,
         [](CDK_RX5App& a) {
             auto& dialogs = static_cast<ScriptedDialogs&>(a.Dialogs());
             dialogs.AnswerModel<AntennaListModel>(DialogId::AntennaList, [](QWidget*, AntennaListModel& m) {
                 m.Open();
                 m.OnAddPreset();
                 return 0;
             });
             Dispatch(a, ID_TOOLS_EDIT_ANTENNA_LIST);
         }},
        {DialogId::MeasurementInfo, [](CDK_RX5App& a) { Dispatch(a, ID_VIEW_MEASUREMENT_INFO); }},
        {DialogId::TagInterval, [](CDK_RX5App& a) { Dispatch(a, ID_MEASURE_TAG_INTERVAL); }},
        {DialogId::MeasurementSettings, [](CDK_RX5App& a) { EXPECT_TRUE(a.EditMeasureSettings(a.MainFrame())); }},
        {DialogId::NoiseTest, [](CDK_RX5App& a) { Dispatch(a, ID_TOOLS_NOISE_TEST); }},
        {DialogId::AntennaTest, [](CDK_RX5App& a) { FromSettings(a, [](CParamDlg& d) { d.m_onAntennaTest(); }); }},
        {DialogId::GpsSetup, [](CDK_RX5App& a) { Dispatch(a, ID_TOOLS_GPS_SETUP); }},
        {DialogId::WheelCalibration, [](CDK_RX5App& a) { a.OnNewWheelCalibration(); }},
        {DialogId::WheelList, [](CDK_RX5App& a) { Dispatch(a, ID_TOOLS_EDIT_WHEEL_LIST); }},
        {DialogId::Palette, [](CDK_RX5App& a) { Dispatch(a, ID_VIEW_PALETTE_MANAGER); }},
        {DialogId::Units, [](CDK_RX5App& a) { Dispatch(a, ID_TOOLS_SCALES_SETTINGS); }},
        {DialogId::Markers, [](CDK_RX5App& a) { Dispatch(a, ID_TOOLS_MARKERS_SETUP); }},
        {DialogId::FilterEditor, [](CDK_RX5App& a) { Dispatch(a, ID_VIEW_FILTER_MANAGER); }},
        {DialogId::ViewMenu, OpenViewMenu},
        {DialogId::ViewMenu, OpenViewMenu, true},
        {DialogId::NavigatorMenu, [](CDK_RX5App& a) { a.MainFrame()->ChannelTree()->runMenu({}, QPoint()); }},
        {DialogId::PrintSetup, [](CDK_RX5App& a) { Dispatch(a, ID_FILE_PRINT_SETUP); }},
        {DialogId::Print, [](CDK_RX5App& a) { Dispatch(a, ID_FILE_PRINT); }},
        {DialogId::PrintPreview, [](CDK_RX5App& a) { Dispatch(a, ID_FILE_PRINT_PREVIEW); }},
        {DialogId::PresetName,
         [](CDK_RX5App& a) { FromSettings(a, [](CParamDlg& d) { d.saveAsPresetButton()->click(); }); }},
        {DialogId::PaletteColour,
         [](CDK_RX5App& a) { FromInside(a, DialogId::Palette, ID_VIEW_PALETTE_MANAGER, &CPaletteDlg::OnChooseColor); }},
        {DialogId::PaletteLoad,
         [](CDK_RX5App& a) { FromInside(a, DialogId::Palette, ID_VIEW_PALETTE_MANAGER, &CPaletteDlg::OnLoadPalette); }},
        {DialogId::PaletteSave,
         [](CDK_RX5App& a) { FromInside(a, DialogId::Palette, ID_VIEW_PALETTE_MANAGER, &CPaletteDlg::OnSavePalette); }},
        {DialogId::NoiseReport,
         [](CDK_RX5App& a) { FromInside(a, DialogId::NoiseTest, ID_TOOLS_NOISE_TEST, &CNoiseDlg::OnSave); }},
        {DialogId::MarkerColour,
         [](CDK_RX5App& a) {
             auto& dialogs = static_cast<ScriptedDialogs&>(a.Dialogs());
             dialogs.AnswerDialog<CMarkDlg>(DialogId::Markers, [](CMarkDlg& d) { return OpenMarkerColour(d), 0; });
             Dispatch(a, ID_TOOLS_MARKERS_SETUP);
         }},
    };
}

struct NestedLoops : AppFixture {
    std::vector<std::string> replies;
    // The remote commands that ran, each with whether a loop was up then.
    std::vector<std::pair<uint32_t, bool>> ran;

    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_NE(app->DocManager()->OnFileNew(), nullptr);
        app->MainFrame()->remoteSend = [this](CMainFrame::RemoteClientId, const uint8_t* data, size_t size) {
            const auto reply = remote::RemoteMessage::FromPacket(data, size);
            replies.push_back(reply ? reply->GetCommand() + " " + reply->GetArgument() : "?");
            return true;
        };
        Remote("CONNECT");
        replies.clear();
        CDK_RX5App* a = app.get();
        app->m_runRemoteCommand = [this, a](uint32_t id) {
            ran.emplace_back(id, a->Dialogs().InLoop());
            a->Router().Dispatch(id);
        };
    }
    void TearDown() override {
        poll.stop();
        AppFixture::TearDown();
    }
    // Runs inside once, while o's dialog is up: from its script, or from the real one's own loop (and
    // then, when closeAfter, ends it as the operator's Cancel would). A second dialog of o's kind, or any
    // other real box meanwhile (the link's notice about its adapter), is answered at once.
    void WhileUp(const Opener& o, std::function<void()> inside, bool closeAfter) {
        if (!o.real) {
            dialogs.Answer(o.id, [this, inside](DialogRequest&) {
                if (!std::exchange(insideRan, true)) inside();
                return DialogResult{};
            });
            return;
        }
        dialogs.AnswerReal(o.id);
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [this, inside, closeAfter] {
            if (inInside) return;
            QWidget* up = RealLoopUp();
            if (!up) return;
            auto* box = qobject_cast<QMessageBox*>(up);
            if ((box && box->text() != kQuestion) || std::exchange(insideRan, true)) {
                Cancel(up);
                return;
            }
            const QPointer<QWidget> ours(up);
            inInside = true;
            inside();
            inInside = false;
            if (closeAfter && ours && ours->isVisible()) Cancel(ours);
        });
        poll.start();
    }
    // The real menu or modal dialog that is up now.
    static QWidget* RealLoopUp() {
        if (QWidget* menu = QApplication::activePopupWidget()) return menu;
        return QApplication::activeModalWidget();
    }
    static void Cancel(QWidget* up) {
        if (auto* dialog = qobject_cast<QDialog*>(up))
            dialog->reject();
        else
            up->close();
    }

    QTimer poll;
    bool insideRan = false, inInside = false;
    // A remote client's message, as the socket hands it to the frame.
    void Remote(const std::string& command, const std::string& argument = {}) {
        remote::RemoteMessage m;
        m.SetCommand(command);
        m.SetArgument(argument);
        app->MainFrame()->OnCopyData(7, m.Bytes().data(), m.Bytes().size());
    }
};

struct EveryDialog : NestedLoops, ::testing::WithParamInterface<Opener> {};

TEST_P(EveryDialog, ASignalEndsItAsCancelAndTheProgramInOrder) {
    const Opener& o = GetParam();
    SignalPipe pipe([this](int) { app->CloseMainFrame(); });
    ASSERT_TRUE(pipe.Ok());
    bool closedInside = false, cancelled = false, realEnded = false;
    int shownAtSignal = 0;
    bool frameClosed = false;
    app->MainFrame()->onClose = [&, close = app->MainFrame()->onClose] {
        frameClosed = true;
        close();
    };
    WhileUp(
        o,
        [&] {
            const QPointer<QWidget> real = o.real ? RealLoopUp() : nullptr;
            std::raise(SIGTERM);
            cancelled = PumpUntil([this] { return dialogs.Cancelled(); }, 10000);
            shownAtSignal = static_cast<int>(dialogs.Shown().size());
            // Long enough for a close that does not wait to have run.
            PumpUntil([] { return false; }, 100);
            closedInside = frameClosed || app->DocManager()->DocumentCount() == 0;
            // The real one was ended by the program's own cancel, not by this test.
            realEnded = real && !real->isVisible();
        },
        false);
    QTimer::singleShot(0, [&] { o.open(*app); });
    EXPECT_TRUE(ExecUntilQuit(20000)) << "the signal did not end the program";
    EXPECT_TRUE(insideRan);
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(closedInside);
    EXPECT_TRUE(frameClosed);
    if (o.real) {
        EXPECT_TRUE(realEnded);
    }
    // Nothing was shown after the signal, the close's own boxes neither.
    EXPECT_EQ(static_cast<int>(dialogs.Shown().size()), shownAtSignal);
    EXPECT_EQ(app->DocManager()->DocumentCount(), 0u);
    EXPECT_EQ(app->ExitInstance(), 0);
    app.reset();
    EXPECT_TRUE(fs::is_regular_file(dir.Path() + "/appdata/last_used_param"));
    EXPECT_TRUE(fs::is_regular_file(dir.Path() + "/appdata/palette"));
    EXPECT_TRUE(fs::is_regular_file(profile));
}

TEST_P(EveryDialog, RemoteCommandsRunOnceItHasReturned) {
    const Opener& o = GetParam();
    std::vector<std::pair<uint32_t, bool>> ranInside;
    std::string folderInside, nameInside;
    const std::string folder = dir.Path() + "/remote/";
    fs::create_directories(folder);  // "SET_PATH" takes only a folder that exists
    WhileUp(
        o,
        [&] {
            for (const char* c : {"STOP", "START", "START_NEW", "CLOSE"}) Remote(c);
            Remote("SET_PATH", folder);
            Remote("SET_FILE", "site");
            // Long enough for commands that do not wait to have run.
            PumpUntil([] { return false; }, 100);
            ranInside = ran;
            folderInside = app->AppState().m_strCurrentDir;
            nameInside = app->AppState().m_strDefaultFileName;
        },
        true);
    const std::string folderBefore = app->AppState().m_strCurrentDir;
    const std::string nameBefore = app->AppState().m_strDefaultFileName;
    o.open(*app);
    EXPECT_TRUE(insideRan);
    EXPECT_TRUE(ranInside.empty());
    EXPECT_EQ(folderInside, folderBefore);
    EXPECT_EQ(nameInside, nameBefore);
    // The replies tell the values that will be set.
    EXPECT_EQ(replies, (std::vector<std::string>{"ACK_STOP ", "ACK_START ", "ACK_START_NEW ", "ACK_CLOSE ",
                                                 "ACK_SET_PATH " + folder, "ACK_SET_FILE site"}));
    ASSERT_TRUE(PumpUntil([&] { return ran.size() == 4 && app->PendingRemoteCommands() == 0; }, 10000));
    EXPECT_EQ(ran, (std::vector<std::pair<uint32_t, bool>>{{ID_MEASURE_STOP, false},
                                                           {ID_MEASURE_START, false},
                                                           {ID_MEASURE_START_NEW, false},
                                                           {ID_FILE_CLOSE, false}}));
    EXPECT_EQ(app->AppState().m_strCurrentDir, folder);
    EXPECT_EQ(app->AppState().m_strDefaultFileName, "site");
    // CLOSE closed the document the dialog was opened over, once it had returned.
    EXPECT_EQ(app->DocManager()->DocumentCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(, EveryDialog, ::testing::ValuesIn(Openers()), [](const ::testing::TestParamInfo<Opener>& p) {
    std::string name = DialogName(p.param.id) + std::string(p.param.real ? " real" : "");
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

// The table above covers every dialog, box and menu the runner knows (NoiseReport is the last of them),
// and the real ones besides.
TEST(EveryDialogTable, HasARowForEveryDialogAndTheRealMenuBoxAndFileChooser) {
    std::set<DialogId> scripted, real;
    for (const Opener& o : Openers()) (o.real ? real : scripted).insert(o.id);
    for (int i = 0; i <= static_cast<int>(DialogId::NoiseReport); ++i)
        EXPECT_TRUE(scripted.count(static_cast<DialogId>(i))) << DialogName(static_cast<DialogId>(i));
    EXPECT_EQ(real, (std::set<DialogId>{DialogId::MessageBox, DialogId::FileOpen, DialogId::ViewMenu}));
}

// The new measurement dialog copies the data folder when it opens and writes
// its copy back on OK: a "SET_PATH" acknowledged while it is open still decides
// where the next files go.
TEST_F(NestedLoops, SetPathWhileTheNewMeasurementDialogIsOpenSurvivesItsOk) {
    const std::string folder = dir.Path() + "/other/";
    fs::create_directories(folder);
    dialogs.AnswerModel<NewDialogModel>(DialogId::NewMeasurement, [&](QWidget*, NewDialogModel& d) {
        d.Open();
        Remote("SET_PATH", folder);
        Remote("SET_FILE", "site");
        return d.OnOK() ? 1 : 0;
    });
    app->OnMeasurementSettings();
    EXPECT_EQ(replies, (std::vector<std::string>{"ACK_SET_PATH " + folder, "ACK_SET_FILE site"}));
    ASSERT_TRUE(PumpUntil([this] { return app->AppState().m_strCurrentDir == dir.Path() + "/other/"; }, 10000));
    EXPECT_EQ(app->AppState().m_strDefaultFileName, "site");
}

// A box raised while a dialog is up (a field's check) belongs to that dialog: one parented to the frame
// brings the frame up over the dialog under a window manager, and the operator no longer sees the dialog.
TEST_F(NestedLoops, ABoxRaisedInsideADialogIsThatDialogsOwn) {
    const QWidget* shown = nullptr;  // compared by address only: the dialog is gone by then
    QWidget* boxParent = nullptr;
    dialogs.Answer(DialogId::MessageBox, [&](DialogRequest& r) {
        boxParent = r.parent;
        return QtNotifier::BoxResult(Answer::Ok);
    });
    dialogs.Answer(DialogId::Units, [&](DialogRequest& r) {
        QDialog dlg(r.parent);
        dlg.setModal(true);
        dlg.show();
        shown = &dlg;
        GetNotifier()->ShowId(IDS_PROFILE_OPEN);
        return DialogResult{};
    });
    ASSERT_TRUE(app->Router().Dispatch(ID_TOOLS_SCALES_SETTINGS));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(boxParent, shown) << (boxParent == app->MainFrame() ? "the box was parented to the frame" : "");
}

// A box that only informs stands beside the program: the remote commands and values sent while it stands run
// at once, in their order, and a signal ends it with its text in the log and on stderr.
TEST_F(NestedLoops, ANoticeHoldsNothingAndASignalLogsIt) {
    SignalPipe pipe([this](int) { app->CloseMainFrame(); });
    ASSERT_TRUE(pipe.Ok());
    const std::string folder = dir.Path() + "/remote/";
    fs::create_directories(folder);
    // The program's own boxes, standing (the link's notice about the missing adapter may come too).
    dialogs.Answer(DialogId::MessageBox, [&](DialogRequest& r) {
        EXPECT_FALSE(dialogs.InLoop());
        return r.show(r.parent);
    });
    auto ours = [this] {
        for (QMessageBox* box : app->MainFrame()->findChildren<QMessageBox*>())
            if (box->isVisible() && box->text() == "Unit error <b>7</b>") return true;
        return false;
    };
    std::vector<std::pair<uint32_t, std::string>> runWith;  // each command with the folder it found
    CDK_RX5App* a = app.get();
    app->m_runRemoteCommand = [&, a](uint32_t id) { runWith.emplace_back(id, a->AppState().m_strCurrentDir); };
    const std::string folderBefore = app->AppState().m_strCurrentDir;
    GetNotifier()->ShowText("Unit error <b>7</b>");
    ASSERT_TRUE(ours());
    Remote("STOP");
    Remote("SET_PATH", folder);
    Remote("START_NEW");
    ASSERT_TRUE(PumpUntil([&] { return runWith.size() == 2; }, 10000));
    EXPECT_EQ(runWith, (std::vector<std::pair<uint32_t, std::string>>{{ID_MEASURE_STOP, folderBefore},
                                                                       {ID_MEASURE_START_NEW, folder}}));
    EXPECT_TRUE(ours());  // still up, unanswered

    g_bDebugLog = true;
    testing::internal::CaptureStderr();
    std::raise(SIGTERM);
    const bool quit = ExecUntilQuit(20000);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(quit) << "the signal did not end the program";
    EXPECT_EQ(app->Notifier().StandingCount(), 0u);
    EXPECT_NE(err.find("drovanik: Unit error <b>7</b>"), std::string::npos) << err;
    app->ExitInstance();
    app.reset();
    g_bDebugLog = false;
    std::string log;
    for (const auto& e : fs::directory_iterator(dir.Path() + "/state/log")) {
        std::ifstream in(e.path(), std::ios::binary);
        log.append(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(log.find("Unit error <b>7</b>"), std::string::npos) << log;
}

// A remote command as it ran, with the folder and base name it found.
struct RanWith {
    uint32_t id;
    std::string folder, name;
    bool operator==(const RanWith&) const = default;
};
std::ostream& operator<<(std::ostream& os, const RanWith& r) {
    return os << r.id << " in " << r.folder << " as " << r.name;
}

// With a dialog up, values and commands wait in one queue and run in the order they came: the folder a
// start records into is the one sent before it, and the replies tell each value as it will be set.
TEST_F(NestedLoops, ValuesAndCommandsBehindADialogKeepTheirOrder) {
    const std::string a = dir.Path() + "/a/", b = dir.Path() + "/b/", c = dir.Path() + "/c/";
    for (const std::string& f : {a, b, c}) fs::create_directories(f);
    std::vector<RanWith> runs;
    CDK_RX5App* self = app.get();
    app->m_runRemoteCommand = [&, self](uint32_t id) {
        runs.push_back({id, self->AppState().m_strCurrentDir, self->AppState().m_strDefaultFileName});
    };
    std::function<void()> whileOpen;
    dialogs.Answer(DialogId::MeasurementInfo, [&](DialogRequest&) {
        whileOpen();
        PumpUntil([] { return false; }, 50);  // what does not wait would run now
        EXPECT_TRUE(runs.empty());
        return DialogResult{};
    });
    const std::string name = app->AppState().m_strDefaultFileName;
    whileOpen = [&] {
        Remote("SET_PATH", a);
        Remote("START");
        Remote("SET_PATH", b);
        Remote("SET_PATH", dir.Path() + "/missing");  // refused: the reply tells b, the one that will be set
    };
    Dispatch(*app, ID_VIEW_MEASUREMENT_INFO);
    EXPECT_EQ(replies, (std::vector<std::string>{"ACK_SET_PATH " + a, "ACK_START ", "ACK_SET_PATH " + b,
                                                 "ACK_SET_PATH " + b}));
    ASSERT_TRUE(PumpUntil([&] { return app->PendingRemoteCommands() == 0; }, 10000));
    EXPECT_EQ(runs, (std::vector<RanWith>{{ID_MEASURE_START, a, name}}));
    EXPECT_EQ(app->AppState().m_strCurrentDir, b);

    runs.clear();
    replies.clear();
    whileOpen = [&] {
        Remote("STOP");
        Remote("SET_PATH", c);
        Remote("SET_FILE", "x");
        Remote("START_NEW");
        Remote("SET_FILE", "y/z");  // refused: x stays
    };
    Dispatch(*app, ID_VIEW_MEASUREMENT_INFO);
    EXPECT_EQ(replies, (std::vector<std::string>{"ACK_STOP ", "ACK_SET_PATH " + c, "ACK_SET_FILE x", "ACK_START_NEW ",
                                                 "ACK_SET_FILE x"}));
    ASSERT_TRUE(PumpUntil([&] { return app->PendingRemoteCommands() == 0; }, 10000));
    EXPECT_EQ(runs, (std::vector<RanWith>{{ID_MEASURE_STOP, b, name}, {ID_MEASURE_START_NEW, c, "x"}}));

    // Without a dialog, a value behind a command that has not run yet waits for it too.
    runs.clear();
    Remote("START");
    Remote("SET_PATH", a);
    ASSERT_TRUE(PumpUntil([&] { return app->PendingRemoteCommands() == 0; }, 10000));
    EXPECT_EQ(runs, (std::vector<RanWith>{{ID_MEASURE_START, c, "x"}}));
    EXPECT_EQ(app->AppState().m_strCurrentDir, a);
}

}  // namespace
