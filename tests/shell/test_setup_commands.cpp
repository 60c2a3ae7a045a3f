// The commands of the set-up dialogs in the whole program: Measurement Settings, Hardware Setup, the trace
// tag interval, the antenna list and the measurement information, with their runners scripted.
#ifdef GPR_HAVE_CUSIM
#include "sim_link.h"

namespace {
// Written before Qt's headers come in, whose "slots" keyword is a macro: modules in slots A and C only.
cusim::Config ModulesInAAndC() {
    // Every slot is reset to a default SlotConfig first, so that only indices 0 and 2 hold a
    // module, whatever SimConfig placed.
    cusim::Config cfg = gpr::test::SimConfig();
    for (auto& s : cfg.slots) s = cusim::SlotConfig{};
    cfg.slots[0].module = cusim::ModuleKind::Coaxial;
    cfg.slots[2].module = cusim::ModuleKind::Coaxial;
    return cfg;
}
}  // namespace
#endif

#include "sim_app_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <filesystem>

#include "dialogs/new_dialog_model.h"
#include "dialogs/new_wheel.h"
#include "platform/profile_store.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"
#include "shell/dk_rx5_doc.h"

#ifdef GPR_HAVE_CUSIM

namespace gpr::test {
namespace {

namespace fs = std::filesystem;

// Adds to SimFixture a two-adapter link, a start helper with a chosen poll interval and extra
// settings, and a shortcut to the application state.
struct SetupCommands : SimFixture {
    // The unit on the second of two adapters: it answers only while the link has that adapter open.
    void AttachOnSecondAdapter() {
        // Both adapters carry the PC's MAC. List order gives eth0 index 0 and sim1 index 1, the
        // index that Hardware Setup stores.
        pair.SetAdapters({{"eth0", "eth0", kPcMac}, {"sim1", "sim1", kPcMac}});
        sim = std::make_unique<SimPeer>(pair);
        // Frames are dropped unless sim1 is the opened adapter, so a start on eth0 finds no unit.
        pair.SetPeerHandler([this](const uint8_t* f, size_t n) {
            if (pair.OpenedName() == "sim1") sim->unit->ReceiveFrame(f, n);
        });
    }
    // pollMs becomes the setup's poll interval. The tests that wait for pisOn after a reconnect
    // pass 100.
    bool StartWith(std::function<void(CAppState&)> extra = {}, int pollMs = 60000) {
        auto s = MakeSetup();
        s.pollIntervalMs = pollMs;
        // Runs at start: empty-profile defaults, then the data folder under the test directory,
        // then the test's extra. extra therefore overrides both.
        s.loadSettings = [this, extra](CAppState& st) {
            CDK_RX5App::LoadEmptyProfileSettings(st);
            st.m_strCurrentDir = dir.Path() + "/data/";
            if (extra) extra(st);
        };
        const bool ok = Start(s);
        // Later checks on boxes thus see only the messages of the dispatched commands.
        boxes.clear();  // a first start has no settings files yet
        return ok;
    }
    CAppState& St() { return app->AppState(); }
};

TEST_F(SetupCommands, MeasurementSettingsRefusesWhileTheCurrentChannelHoldsTraces) {
    Attach();
    ASSERT_TRUE(StartWith());
    int runs = 0;
    // Counts dialog runs and answers 0, i.e. cancel, so only whether the dialog opened matters.
    dialogs.AnswerModel<NewDialogModel>(DialogId::NewMeasurement, [&](QWidget*, NewDialogModel&) { return ++runs, 0; });
    CMeasParamSet& p = St().m_measParams;
    p.SetCurrent(1, 1);
    // A nonzero last-trace index makes slot 1, channel 1 count as holding traces.
    St().m_radarData.Channel(1, 1).m_nLastTrace = 3;
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_SETTINGS));
    EXPECT_EQ(runs, 0);
    // Refused with one IDS_PROFILE_OPEN box, without running the dialog.
    EXPECT_EQ(boxes, std::vector<uint32_t>{IDS_PROFILE_OPEN});
    // The other channel of that slot: the values it would change are the slot's.
    p.SetCurrent(1, 0);
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_SETTINGS));
    EXPECT_EQ(runs, 0);
    // The second refusal adds a second box.
    EXPECT_EQ(boxes.size(), 2u);
    p.SetCurrent(1, 1);
    // A current slot outside the unit counts as holding nothing, as the store reads it.
    p.m_nCurSlot = 9;
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_SETTINGS));
    EXPECT_EQ(runs, 1);
    // Leaves the channel empty again after the check.
    St().m_radarData.Channel(1, 1).m_nLastTrace = 0;
}

TEST_F(SetupCommands, CancelStillTakesTheTypedFolderOverWhenItExists) {
    Attach();
    ASSERT_TRUE(StartWith());
    // The doubled slash is still taken as one folder. Traced: current dir "<dir>/data/" plus
    // "elsewhere//" becomes "<dir>/data/elsewhere/".
    std::string typed = "elsewhere//";
    dialogs.AnswerModel<NewDialogModel>(DialogId::NewMeasurement, [&typed](QWidget*, NewDialogModel& d) {
        // Open fills the model before the typed folder replaces its directory; returning 0 is a
        // cancel.
        d.Open();
        d.m_strDirectory = typed;
        return 0;
    });
    const std::string before = St().m_strCurrentDir;
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_SETTINGS));
    EXPECT_EQ(St().m_strCurrentDir, before);  // no such folder: never taken over
    fs::create_directories(dir.Path() + "/data/elsewhere");
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_SETTINGS));
    EXPECT_EQ(St().m_strCurrentDir, dir.Path() + "/data/elsewhere/");
}

TEST_F(SetupCommands, FrameAndTagCommandsAreEnabledAndOpenTheirDialogs) {
    ASSERT_TRUE(StartWith());  // no unit: these need none
    int lists = 0, infos = 0;
    QWidget* listParent = nullptr;
    // The parent is recorded to check that the antenna list opens over the main frame.
    dialogs.AnswerModel<AntennaListModel>(DialogId::AntennaList, [&](QWidget* parent, AntennaListModel&) {
        listParent = parent;
        return ++lists, 0;
    });
    dialogs.AnswerModel<InfoModel>(DialogId::MeasurementInfo, [&](QWidget*, InfoModel& d) {
        d.Open();
        d.m_strOperator = "F3 text";
        // The dispatch sees 1 only if OnOK accepted the fields.
        return ++infos, d.OnOK() ? 1 : 0;
    });
    dialogs.AnswerModel<TagIntervalModel>(DialogId::TagInterval, [](QWidget*, TagIntervalModel& d) {
        // Both defaults are 10 after the empty-profile settings.
        EXPECT_EQ(d.m_nTagInterval, 10);
        EXPECT_EQ(d.m_nTagMultiplier, 10);
        // OnOK parses the text into the interval; the multiplier is left at 10.
        d.m_strInterval = "250";
        return d.OnOK() ? 1 : 0;
    });
    for (uint32_t id : {ID_TOOLS_EDIT_ANTENNA_LIST, ID_VIEW_MEASUREMENT_INFO, ID_MEASURE_TAG_INTERVAL}) {
        EXPECT_TRUE(app->Router().Query(id).Enabled()) << id;
        EXPECT_TRUE(app->Router().Dispatch(id)) << id;
    }
    EXPECT_EQ(lists, 1);
    EXPECT_EQ(listParent, app->MainFrame());
    EXPECT_EQ(infos, 1);
    const CMeasParamSet& p = St().m_measParams;
    // The operator text lands in the current channel's data record.
    EXPECT_STREQ(St().m_radarData.Channel(p.CurSlot(), p.CurChannel()).m_szOperator, "F3 text");
    EXPECT_EQ(St().m_nTagInterval, 250);
    EXPECT_EQ(St().m_nTagMultiplier, 10);
    // Cancel keeps both.
    dialogs.AnswerModel<TagIntervalModel>(DialogId::TagInterval, [](QWidget*, TagIntervalModel& d) {
        d.m_strInterval = "999";
        return 0;
    });
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_TAG_INTERVAL));
    EXPECT_EQ(St().m_nTagInterval, 250);
    // No message box appeared in the whole test, the cancelled dispatch included.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SetupCommands, HardwareSetupReopensTheLinkOnTheChosenAdapterAndClosesTheDocument) {
    AttachOnSecondAdapter();
    // A 100 ms poll lets the reconnect to sim1 be seen within the pump bound.
    ASSERT_TRUE(StartWith({}, 100));
    EXPECT_FALSE(St().pisOn);  // the first adapter has no unit behind it
    ASSERT_EQ(pair.OpenedName(), "eth0");
    // A document is open so the test can see the command close it.
    ASSERT_NE(app->DocManager()->OnFileNew(), nullptr);
    std::vector<std::string> shown;
    dialogs.AnswerModel<CuSetupModel>(DialogId::HardwareSetup, [&](QWidget*, CuSetupModel& d) {
        d.Open();
        shown = d.m_adapters;
        // Selection 0 is eth0, the adapter the link has open.
        EXPECT_EQ(d.m_adapterSel, 0);
        EXPECT_EQ(d.m_strUnitText, "No control unit connected");
        d.m_adapterSel = 1;
        return d.OnOK() ? 1 : 0;
    });
    // The open count before the command; a higher one afterwards proves the link was reopened.
    const int opens = pair.OpenCount();
    ASSERT_TRUE(app->Router().Dispatch(ID_TOOLS_HARDWARE_SETUP));
    EXPECT_EQ(shown, (std::vector<std::string>{"eth0", "sim1"}));
    EXPECT_EQ(St().m_nIfaceIndex, 1);
    EXPECT_EQ(pair.OpenedName(), "sim1");
    EXPECT_GT(pair.OpenCount(), opens);
    EXPECT_EQ(pair.MaxConcurrentReceivers(), 1);  // the old receive thread was joined first
    EXPECT_EQ(app->ActiveDoc(), nullptr);
    // pisOn becomes true only once the unit behind sim1 answers, so events are pumped until then.
    EXPECT_TRUE(PumpUntil([this] { return St().pisOn.load(); }, kPumpBoundMs));
    // The dialog now names the unit.
    dialogs.AnswerModel<CuSetupModel>(DialogId::HardwareSetup, [&](QWidget*, CuSetupModel& d) {
        d.Open();
        shown = {d.m_strUnitText};
        return 0;
    });
    ASSERT_TRUE(app->Router().Dispatch(ID_TOOLS_HARDWARE_SETUP));
    // The unit text is built from the unit's id by UnitIdentityText.
    EXPECT_EQ(shown, std::vector<std::string>{UnitIdentityText(sim->unit->UnitId())});
}

TEST_F(SetupCommands, HardwareSetupCancelStoresNothingAndLeavesTheLinkAndDocument) {
    Attach();
    ASSERT_TRUE(StartWith());
    ASSERT_TRUE(St().pisOn);
    ASSERT_NE(app->DocManager()->OnFileNew(), nullptr);
    dialogs.AnswerModel<CuSetupModel>(DialogId::HardwareSetup, [](QWidget*, CuSetupModel& d) {
        d.Open();
        // Both the cleared selection and the toggled audio option are dropped by the cancel; audio
        // maps to the beeper, as the global-settings test shows.
        d.m_adapterSel = -1;
        d.m_bAudio = !d.m_bAudio;
        return 0;
    });
    const bool beeper = St().m_measParams.m_bBeeper;
    const int opens = pair.OpenCount();
    ASSERT_TRUE(app->Router().Dispatch(ID_TOOLS_HARDWARE_SETUP));
    EXPECT_EQ(St().m_nIfaceIndex, 0);
    EXPECT_EQ(St().m_measParams.m_bBeeper, beeper);
    EXPECT_EQ(pair.OpenCount(), opens);  // no stop, no reopen
    EXPECT_TRUE(pair.LinkOpen());
    EXPECT_NE(app->ActiveDoc(), nullptr);
}

TEST_F(SetupCommands, HardwareSetupWithoutAdaptersHandsBackMinusOne) {
    ASSERT_TRUE(StartWith());  // the pair lists no adapter
    dialogs.AnswerModel<CuSetupModel>(DialogId::HardwareSetup, [](QWidget*, CuSetupModel& d) {
        d.Open();
        EXPECT_TRUE(d.m_adapters.empty());
        // With no adapters the selection is -1.
        EXPECT_EQ(d.m_adapterSel, -1);
        return d.OnOK() ? 1 : 0;
    });
    ASSERT_TRUE(app->Router().Dispatch(ID_TOOLS_HARDWARE_SETUP));
    // OK hands -1 back as the stored index, and no link is open.
    EXPECT_EQ(St().m_nIfaceIndex, -1);
    EXPECT_FALSE(pair.LinkOpen());
}

TEST_F(SetupCommands, HardwareOptionsReachTheGlobalSettingsFile) {
    Attach();
    ASSERT_TRUE(StartWith());
    dialogs.AnswerModel<CuSetupModel>(DialogId::HardwareSetup, [](QWidget*, CuSetupModel& d) {
        d.Open();
        d.m_bAudio = true;
        d.m_bMissedTraces = false;
        d.m_bKillSwitch = true;
        d.m_bBidirectional = true;
        d.m_bDcFilter = false;
        d.m_strEthCorr = "6";
        return d.OnOK() ? 1 : 0;
    });
    ASSERT_TRUE(app->Router().Dispatch(ID_TOOLS_HARDWARE_SETUP));
    // The program is ended and destroyed before reading, so the file holds what the exit wrote.
    app->ExitInstance();
    app.reset();
    const std::string g = ReadFileBytes(dir.Path() + "/appdata/global_settings");
    // Each dialog field maps to one CRLF-ended line. For example, m_bAudio true gives "BEEPER:1",
    // m_bKillSwitch true gives "COUNTRY:1" and the text "6" gives "ETH CORR:6".
    for (const char* line : {"BEEPER:1\r\n", "MISSED TRACE MODE:0\r\n", "COUNTRY:1\r\n", "BIDIRECTIONAL:1\r\n",
                             "DCMEASFILT:0\r\n", "ETH CORR:6\r\n"})
        EXPECT_NE(g.find(line), std::string::npos) << line;
}

// Measurement Settings as the operator goes through it, then a recording that lands where it said.
TEST_F(SetupCommands, NewMeasurementThroughTheRouterRecordsIntoTheChosenFolder) {
    // One adapter, modules in slots A and C, and the unit sending in real time from the start.
    pair.SetAdapters({{"sim0", "sim0", kPcMac}});
    sim = std::make_unique<SimPeer>(pair, ModulesInAAndC());
    sim->unit->StartRealTime();
    // Only slot A channel 0 starts enabled; slot C channel 0 gets 128 samples at a 0.01 time
    // interval.
    ASSERT_TRUE(StartWith([](CAppState& st) {
        for (auto& slot : st.m_measParams.m_param)
            for (auto& c : slot) c.m_bEnabled = false;
        st.m_measParams.m_param[0][0].m_bEnabled = true;
        st.m_measParams.m_param[2][0].m_nSamples = 128;
        st.m_measParams.m_param[2][0].m_dTimeInterval = 0.01;
    }));
    ASSERT_TRUE(St().pisOn);
    const std::string folder = dir.Path() + "/survey";
    fs::create_directories(folder);
    // The browse asks DataFolder, which answers with the created folder.
    dialogs.AnswerText(DialogId::DataFolder, [&] { return folder; });
    dialogs.AnswerModel<InfoModel>(DialogId::MeasurementInfo, [](QWidget*, InfoModel& d) {
        d.Open();
        d.m_strOperator = "Vera";
        return d.OnOK() ? 1 : 0;
    });
    dialogs.AnswerModel<NewDialogModel>(DialogId::NewMeasurement, [](QWidget*, NewDialogModel& d) {
        d.Open();
        // OnBrowse takes the folder from the DataFolder answer.
        d.OnBrowse();
        d.m_strBaseName = "site";
        EXPECT_EQ(d.m_slotSel, 0);  // "A", Internal shown
        d.m_bActive = false;
        // The list shows only slots holding a module, so selection 1 is C, stored as slot index 2.
        d.m_slotSel = 1;  // "C"
        d.OnSelChangeSlot();
        d.m_channelSel = 1;
        d.OnSelChangeChannel();
        d.m_bActive = true;  // C External on
        // Time mode, which appears below as trigger type 0x80.
        d.m_modeSel = NewDialogModel::kModeTime;
        d.OnSelChangeMode();
        // Opens the measurement information, answered above with the operator "Vera".
        d.OnAdditionalInfo();
        return d.OnOK() ? 1 : 0;
    });
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_SETTINGS));
    EXPECT_EQ(St().m_strCurrentDir, folder + "/");
    EXPECT_EQ(St().m_strDefaultFileName, "site");
    EXPECT_EQ(St().m_measParams.CurSlot(), 2);
    EXPECT_EQ(St().m_measParams.CurChannel(), 1);
    EXPECT_EQ(St().m_measParams.m_nTrigType, 0x80);
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_START));
    ASSERT_TRUE(St().m_bMeasuring);
    // Waits for at least 5 traces from slot 2, channel 1 before stopping.
    ASSERT_TRUE(PumpUntil([this] { return St().m_radarData.TraceCount(2, 1) >= 5; }, kPumpBoundMs));
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_STOP));
    // The name is the base name, a four-digit number, then slot letter and channel index plus one:
    // channel 1 of C gives "C2".
    EXPECT_TRUE(fs::exists(folder + "/site_0001_C2.rd3"));
    const std::string rad = ReadFileBytes(folder + "/site_0001_C2.rad");
    EXPECT_NE(rad.find("OPERATOR:Vera\r\n"), std::string::npos) << rad;
    // Slot A's channel was switched off in the dialog, so no A1 file is written.
    EXPECT_FALSE(fs::exists(folder + "/site_0001_A1.rd3"));
    EXPECT_TRUE(boxes.empty());
}

// A kill -9 at any moment keeps what the operator set up: every change reaches the disk soon after it is
// made, the hardware set-up's OK before the reconnect. The files are read back here while the program
// still runs, as the next start after a kill would find them.
TEST_F(SetupCommands, EveryChangeOfTheSetUpIsOnDiskBeforeTheProgramEnds) {
    AttachOnSecondAdapter();
    ASSERT_TRUE(StartWith({}, 100));
    dialogs.AnswerModel<CuSetupModel>(DialogId::HardwareSetup, [](QWidget*, CuSetupModel& d) {
        d.Open();
        d.m_adapterSel = 1;
        return d.OnOK() ? 1 : 0;
    });
    ASSERT_TRUE(app->Router().Dispatch(ID_TOOLS_HARDWARE_SETUP));
    {
        // Read from disk right after the dispatch, before the reconnect is awaited, so the index
        // is already there.
        IniProfileStore disk(profile);
        ASSERT_TRUE(disk.Load());
        EXPECT_EQ(disk.GetProfileInt("settings", "Iface_index", 0), 1);
    }
    ASSERT_TRUE(PumpUntil([this] { return St().pisOn.load(); }, kPumpBoundMs));

    const std::string folder = dir.Path() + "/survey";
    fs::create_directories(folder);
    dialogs.AnswerText(DialogId::DataFolder, [&] { return folder; });
    dialogs.AnswerModel<NewDialogModel>(DialogId::NewMeasurement, [](QWidget*, NewDialogModel& d) {
        d.Open();
        d.OnBrowse();
        d.m_strBaseName = "site";
        d.m_modeSel = NewDialogModel::kModeTime;
        d.OnSelChangeMode();
        return d.OnOK() ? 1 : 0;
    });
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_SETTINGS));
    ASSERT_EQ(St().m_measParams.m_nTrigType, 0x80);

    dialogs.AnswerText(DialogId::StringEntry, [] { return std::string("Field 250"); });
    dialogs.AnswerModel<AntennaListModel>(DialogId::AntennaList, [](QWidget*, AntennaListModel& d) {
        d.OnAddPreset();
        return 0;  // presets are added at once, whatever closes the list
    });
    ASSERT_TRUE(app->Router().Dispatch(ID_TOOLS_EDIT_ANTENNA_LIST));

    dialogs.AnswerDialog<CNewWheel>(DialogId::WheelCalibration, [&](CNewWheel& d) {
        d.SourceCombo()->setCurrentIndex(1);  // slot A
        d.NameEdit()->setText("Cart");
        d.DistanceEdit()->setText("10");
        d.OnStartCalibration();
        // Rolls the simulated wheel; OnTimer then reads the count it produced.
        sim->unit->RollWheel(4427);
        d.OnTimer();
        d.accept();
        return d.result();
    });
    ASSERT_TRUE(app->Router().Dispatch(ID_TOOLS_NEW_WHEEL_CALIBRATION));

    // Soon after: the saver's writer is waited for, as the exit would.
    ASSERT_TRUE(app->Saver().SaveAndWait(std::chrono::milliseconds(kPumpBoundMs)));
    // Deferred construction reads nothing until LoadFiles, so the values below come from the
    // appdata files on disk.
    CMeasParamSet files(dir.Path() + "/appdata", CMeasParamSet::Deferred{});
    IniProfileStore disk(profile);
    ASSERT_TRUE(disk.Load());
    EXPECT_EQ(disk.GetProfileInt("settings", "Iface_index", 0), 1);
    EXPECT_EQ(disk.GetProfileString("settings", "CurrentDir"), folder + "/");
    EXPECT_EQ(disk.GetProfileString("settings", "Default file name"), "site");
    files.LoadFiles();
    EXPECT_EQ(files.m_nTrigType, 0x80);
    ASSERT_GE(files.PresetCount(), 1);
    // The newly added preset is the last one.
    EXPECT_EQ(files.PresetAt(files.PresetCount() - 1)->m_strName, "Field 250");
    ASSERT_EQ(files.WheelCount(), 1);
    EXPECT_EQ(files.WheelAt(0)->m_strName, "Cart");
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace gpr::test

#endif
