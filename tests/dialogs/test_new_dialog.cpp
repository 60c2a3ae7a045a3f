// The new measurement dialog's model against the simulated unit: lists from what the unit reports, the
// choices it stores, the folder and name checks, preset loading, and random operation sequences.
#include "sim_env.h"  // the simulator's headers before Qt's

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <random>

#include "dialogs/new_dialog_model.h"
#include "model/app_state.h"
#include "resources/string_ids.h"
#include "temp_dir.h"

namespace gpr {
namespace {

using test::SimEnv;
using test::TempDir;
namespace fs = std::filesystem;

// Tests the new-measurement dialog model on a simulated unit whose slot layout each test picks,
// with Slots resetting every slot to its default and then putting a coaxial module only in the
// listed slot indices. NewDialogFixture builds the model over the controller's state. It replaces
// each dialog the model would open (folder and preset choosers, antenna settings, additional info,
// navigator rebuild) with lambdas that return scripted answers and count or record their calls.
// Each test sets parameters, calls Open, changes the model's selections and fields as an operator
// would, then calls the OnSelChange handlers, OnOK or StoreChoices. It then checks what reached
// the parameter set, the notifier and the recorders. ResolveDataFolder and DataFileNameFits are
// checked directly against tables.
cusim::Config Slots(std::initializer_list<int> occupied) {
    cusim::Config cfg;
    for (auto& s : cfg.slots) s = cusim::SlotConfig{};
    for (int s : occupied) cfg.slots[static_cast<size_t>(s)].module = cusim::ModuleKind::Coaxial;
    return cfg;
}

// The dialog on a simulated unit, with every seam recorded.
struct NewDialogFixture {
    // Defaults to slots A and C occupied (indices 0 and 2); the configuration is moved into the
    // simulated environment.
    explicit NewDialogFixture(cusim::Config cfg = Slots({0, 2})) : env(std::move(cfg)) {}

    CAppState& St() { return env.ctl.state; }
    CMeasParamSet& P() { return St().m_measParams; }

    NewDialogModel::Seams MakeSeams() {
        NewDialogModel::Seams s;
        // The folder chooser returns whatever folderAnswer holds; an empty optional stands for a
        // cancelled choice.
        s.chooseFolder = [this](QWidget*, const std::string&) { return folderAnswer; };
        // Counts runs and, when emptyListInChooser is set, deletes every preset before answering,
        // so the model gets back an index into a list that is now empty.
        s.choosePreset = [this](QWidget*) {
            ++chooserRuns;
            if (emptyListInChooser)
                while (P().PresetCount() > 0) P().DeletePreset(0);
            return presetAnswer;
        };
        // Records which slot and channel were current while the settings dialog ran, which shows
        // whether the model stored the list choices before calling it; it always reports success.
        s.antennaSettings = [this](QWidget*) {
            ++settingsRuns;
            settingsSawCurrent = {P().CurSlot(), P().CurChannel()};
            return true;
        };
        s.additionalInfo = [this](QWidget*) { ++infoRuns; };
        // Each navigator rebuild appends its selection argument, so an empty vector means OnOK did
        // not get past its checks.
        s.rebuildNavigator = [this](int sel) { rebuilt.push_back(sel); };
        // Notices go to the environment's recorder, where tests count them by id or text and
        // script Yes/No answers.
        s.notifier = &env.ctl.notices;
        return s;
    }
    // Each call replaces the previous model, so a reference returned by an earlier Open must not
    // be used after the next Open.
    NewDialogModel& Open() {
        model = std::make_unique<NewDialogModel>(St(), MakeSeams());
        model->Open();
        return *model;
    }
    // Clears the enabled flag on every channel of every slot first, so only the listed (slot,
    // channel) pairs end up used.
    void Use(std::initializer_list<std::pair<int, int>> used) {
        for (auto& slot : P().m_param)
            for (auto& c : slot) c.m_bEnabled = false;
        for (auto [s, c] : used) P().m_param[s][c].m_bEnabled = true;
    }
    // Returns the list index of the entry for a slot number, or -1 when that slot is not listed;
    // it reads the model from the last Open.
    int SlotEntryOf(int slot) const {
        for (size_t i = 0; i < model->m_slotEntries.size(); ++i)
            if (model->m_slotEntries[i].second == slot) return static_cast<int>(i);
        return -1;
    }

    SimEnv env;
    std::unique_ptr<NewDialogModel> model;
    std::optional<std::string> folderAnswer;
    std::optional<int> presetAnswer;
    bool emptyListInChooser = false;
    int chooserRuns = 0, settingsRuns = 0, infoRuns = 0;
    std::pair<int, int> settingsSawCurrent{-1, -1};
    std::vector<int> rebuilt;
};

TEST(NewDialog, SlotListShowsTheOccupiedSlotsAndAChoiceMakesItsSlotCurrent) {
    NewDialogFixture f(Slots({0, 2}));
    ASSERT_TRUE(f.env.connected);
    f.Use({{0, 0}, {2, 0}});
    NewDialogModel& m = f.Open();
    // Only occupied slots are listed, each as its letter paired with its slot index, so entry 1 is
    // slot C with index 2.
    ASSERT_EQ(m.m_slotEntries.size(), 2u);
    EXPECT_EQ(m.m_slotEntries[0], (std::pair<std::string, int>{"A", 0}));
    EXPECT_EQ(m.m_slotEntries[1], (std::pair<std::string, int>{"C", 2}));
    EXPECT_FALSE(m.m_bSlotControlsHidden);
    // Nine sources: the master wheel, then one per slot from A to H, listed even though only A and
    // C are occupied.
    EXPECT_EQ(m.m_wheelSourceEntries.size(), 9u);
    EXPECT_EQ(m.m_wheelSourceEntries[0], "Master wheel");
    EXPECT_EQ(m.m_wheelSourceEntries[8], "Slot H wheel");
    // Picking entry 1 and running the handler makes slot 2 current and reloads the shown preset
    // name from that slot's channel 0.
    m.m_slotSel = 1;
    m.OnSelChangeSlot();
    EXPECT_EQ(f.P().CurSlot(), 2);
    EXPECT_EQ(m.m_strPresetName, f.P().m_param[2][0].m_strName);
}

TEST(NewDialog, OneSlotUnitHidesTheSlotControlsAndUsesOnlyTheFirstChannel) {
    cusim::Config cfg;
    // On a T4R unit the slot label shows the model name instead of a slot list.
    cfg.model = cusim::Model::T4R;
    NewDialogFixture f(cfg);
    ASSERT_TRUE(f.env.connected);
    // Channels used and a current channel outside slot 0 before opening: Open moves current to
    // slot 0 channel 0 and leaves only that channel enabled.
    f.Use({{3, 1}, {5, 0}});
    f.P().SetCurrent(3, 1);
    NewDialogModel& m = f.Open();
    EXPECT_TRUE(m.m_bSlotControlsHidden);
    EXPECT_EQ(m.m_strSlotLabel, "T4R");
    EXPECT_TRUE(m.m_slotEntries.empty());
    EXPECT_EQ(f.P().CurSlot(), 0);
    EXPECT_EQ(f.P().CurChannel(), 0);
    EXPECT_EQ(m.m_channelSel, 0);
    for (int s = 0; s < kSlotCount; ++s)
        for (int c = 0; c < kChannelCount; ++c) EXPECT_EQ(f.P().m_param[s][c].m_bEnabled, s == 0 && c == 0) << s << c;
    // OK keeps current at slot 0 channel 0 on such a unit.
    ASSERT_TRUE(m.OnOK());
    EXPECT_EQ(f.P().CurSlot(), 0);
    EXPECT_EQ(f.P().CurChannel(), 0);
}

TEST(NewDialog, TimeModeDisablesTheWheelListsAndWheelSelectsFirstWheelAndMaster) {
    NewDialogFixture f;
    f.P().AddWheel(CWheel("W1", 1000.0, 1));
    f.P().AddWheel(CWheel("W2", 500.0, 1));
    // Trigger 0x80 opens in time mode, and both wheel lists start disabled even though source 3 is
    // a slot input.
    f.P().m_nTrigType = 0x80;
    f.P().m_nWheelSource = 3;
    NewDialogModel& m = f.Open();
    EXPECT_EQ(m.m_modeSel, NewDialogModel::kModeTime);
    EXPECT_FALSE(m.m_wheelEnabled);
    EXPECT_FALSE(m.m_wheelSourceEnabled);
    // Switching to wheel mode enables the lists and, with nothing selected, picks the first wheel
    // and the master entry (both index 0), which OK stores as trigger 0 and source 16.
    m.m_modeSel = NewDialogModel::kModeWheel;
    m.OnSelChangeMode();
    EXPECT_TRUE(m.m_wheelEnabled);
    EXPECT_TRUE(m.m_wheelSourceEnabled);
    EXPECT_EQ(m.m_wheelSel, 0);
    EXPECT_EQ(m.m_wheelSourceSel, 0);
    ASSERT_TRUE(m.OnOK());
    EXPECT_EQ(f.P().m_nTrigType, 0);
    EXPECT_EQ(f.P().m_nWheelSource, 16);
}

TEST(NewDialog, TriggerAndWheelSourceFromStoredValues) {
    // Stored trigger and source -> what OK stores when the operator changes nothing.
    struct Case {
        // trig and source are stored before opening, wheels is how many wheel presets exist, and
        // the After values are what OK writes back.
        uint8_t trig, source;
        int wheels;
        uint8_t trigAfter, sourceAfter;
    } cases[] = {
        {1, 16, 2, 1, 16},      // a wheel, the master input
        {0, 5, 1, 0, 5},        // a wheel, slot F's input
        {0, 11, 1, 0, 16},      // a source with no entry becomes the master wheel
        {0, 200, 1, 0, 16},
        {3, 2, 2, 0xFF, 2},     // a wheel that does not exist: no wheel selected, the key trigger; source kept
        {0, 7, 0, 0xFF, 7},     // wheel mode with no wheel presets stores the key trigger
        {0x80, 9, 2, 0x80, 16}, // time mode, a source past the slots
        {0xFF, 16, 2, 0xFF, 16},
    };
    // Each case gets a fresh fixture, then opens and accepts without touching any list.
    for (const Case& c : cases) {
        NewDialogFixture f;
        for (int i = 0; i < c.wheels; ++i) f.P().AddWheel(CWheel("W", 1000.0, 1));
        f.P().m_nTrigType = c.trig;
        f.P().m_nWheelSource = c.source;
        NewDialogModel& m = f.Open();
        ASSERT_TRUE(m.OnOK());
        EXPECT_EQ(f.P().m_nTrigType, c.trigAfter) << int(c.trig) << " " << int(c.source);
        EXPECT_EQ(f.P().m_nWheelSource, c.sourceAfter) << int(c.trig) << " " << int(c.source);
    }
}

TEST(NewDialog, WheelEntryShowsTicksPerDisplayUnitAndDirection) {
    NewDialogFixture f;
    // Units F: wheels hold ticks per metre and the entry shows ticks per foot, 1000 x 0.3048 =
    // 304.80 for W1 and 442.7 x 0.3048 = 134.93 for W2, followed by the sign of the direction.
    f.P().m_strUnits = "F";
    f.P().AddWheel(CWheel("W1", 1000.0, -1));
    f.P().AddWheel(CWheel("W2", 442.7, 1));
    NewDialogModel& m = f.Open();
    ASSERT_EQ(m.m_wheelEntries.size(), 2u);
    EXPECT_EQ(m.m_wheelEntries[0], "W1 ( 304.80 -)");
    EXPECT_EQ(m.m_wheelEntries[1], "W2 ( 134.93 +)");
}

TEST(NewDialog, OkMakesTheFirstUsedChannelCurrentAfterStoringTheShownTick) {
    NewDialogFixture f(Slots({1, 3}));
    // B External and D Internal used, D shown: B External becomes current.
    f.Use({{1, 1}, {3, 0}});
    NewDialogModel& m = f.Open();
    // Shows D Internal; the slot handler stores the shown tick and makes slot 3 current before OK
    // runs.
    m.m_slotSel = f.SlotEntryOf(3);
    m.m_channelSel = 0;
    m.OnSelChangeSlot();
    ASSERT_EQ(f.P().CurSlot(), 3);
    // OK then makes the first used channel in slot order current, B External (slot 1, channel 1),
    // and rebuilds the navigator once with -1.
    ASSERT_TRUE(m.OnOK());
    EXPECT_EQ(f.P().CurSlot(), 1);
    EXPECT_EQ(f.P().CurChannel(), 1);
    EXPECT_TRUE(f.P().m_param[3][0].m_bEnabled);
    EXPECT_EQ(f.rebuilt, std::vector<int>{-1});

    // The first used channel, B Internal, shown and unticked: D Internal, not the unticked one, is current.
    f.Use({{1, 0}, {3, 0}});
    NewDialogModel& m2 = f.Open();
    ASSERT_EQ(f.P().CurSlot(), 1);
    ASSERT_EQ(f.P().CurChannel(), 0);
    // The tick is cleared on the shown first used channel, so OK must store it before choosing;
    // the first used channel is then D Internal, and the tick is reloaded from that channel.
    m2.m_bActive = false;
    ASSERT_TRUE(m2.OnOK());
    EXPECT_FALSE(f.P().m_param[1][0].m_bEnabled);
    EXPECT_EQ(f.P().CurSlot(), 3);
    EXPECT_EQ(f.P().CurChannel(), 0);
    EXPECT_TRUE(m2.m_bActive);
}

TEST(NewDialog, After138TheListsTheTickAndTheCurrentChannelAreOne) {
    NewDialogFixture f(Slots({1, 3}));
    TempDir dir;
    // A real temporary folder exists, so only the name length can make OK fail.
    f.St().m_strCurrentDir = dir.Path() + "/";
    f.Use({{3, 0}});
    NewDialogModel& m = f.Open();
    m.m_slotSel = f.SlotEntryOf(1);  // B External shown, not used
    m.m_channelSel = 1;
    m.OnSelChangeSlot();
    ASSERT_FALSE(m.m_bActive);
    // 251 bytes plus the 12 bytes the data file name adds exceed NAME_MAX, so OK refuses with
    // notice 138; by then current is D Internal, the only used channel, not the B External shown.
    m.m_strBaseName = std::string(251, 'n');
    ASSERT_FALSE(m.OnOK());
    ASSERT_TRUE(f.env.ctl.notices.Saw(138));
    // The lists show D Internal: so do the tick, the preset name and the current channel.
    EXPECT_EQ(m.m_slotSel, f.SlotEntryOf(3));
    EXPECT_EQ(m.m_channelSel, 0);
    EXPECT_EQ(f.P().CurSlot(), 3);
    EXPECT_EQ(f.P().CurChannel(), 0);
    EXPECT_TRUE(m.m_bActive);
    EXPECT_EQ(m.m_strPresetName, f.P().m_param[3][0].m_strName);
    // The operator unticks the channel shown and shortens the name: D Internal is off, nothing else changed.
    m.m_bActive = false;
    m.m_strBaseName = "site";
    // The second OK stores the cleared tick on D Internal and leaves B External, which was shown
    // but never ticked, off.
    ASSERT_TRUE(m.OnOK());
    EXPECT_FALSE(f.P().m_param[3][0].m_bEnabled);
    EXPECT_FALSE(f.P().m_param[1][1].m_bEnabled);
}

TEST(NewDialog, AChannelOfASlotHoldingTracesCannotBeChosen) {
    NewDialogFixture f(Slots({0, 2}));
    f.Use({{2, 0}});
    f.P().SetCurrent(2, 0);
    // A nonzero last trace on slot A channel 0 marks slot A as holding traces, and both of its
    // channels are refused.
    f.env.ctl.Channel(0, 0).m_nLastTrace = 3;  // A Internal holds traces
    NewDialogModel& m = f.Open();
    // Each attempt shows IDS_PROFILE_OPEN and puts the lists and the current channel back to C
    // Internal, so two attempts give two notices.
    for (auto [slot, channel] : {std::pair{0, 1}, std::pair{0, 0}}) {
        m.m_slotSel = f.SlotEntryOf(slot);
        m.m_channelSel = channel;
        m.OnSelChangeSlot();
        EXPECT_EQ(f.P().CurSlot(), 2);
        EXPECT_EQ(f.P().CurChannel(), 0);
        EXPECT_EQ(m.m_slotSel, f.SlotEntryOf(2));  // the lists went back
        EXPECT_EQ(m.m_channelSel, 0);
    }
    EXPECT_EQ(f.env.ctl.notices.CountId(IDS_PROFILE_OPEN), 2u);
    m.m_channelSel = 1;  // the other channel of a free slot is fine
    m.OnSelChangeChannel();
    EXPECT_EQ(f.P().CurChannel(), 1);
    f.env.ctl.Channel(0, 0).m_nLastTrace = 0;
}

TEST(NewDialog, LeavingAChannelStoresItsActiveTick) {
    NewDialogFixture f(Slots({0, 2}));
    f.Use({{0, 0}});
    NewDialogModel& m = f.Open();
    // Moving to channel 1 loads that channel's enabled flag into the tick, false here because only
    // A Internal is used.
    m.m_channelSel = 1;
    m.OnSelChangeChannel();
    EXPECT_FALSE(m.m_bActive);  // the tick belongs to the channel now shown
    m.m_bActive = true;
    // Changing slot stores the tick on the channel being left (A External) and keeps the channel
    // index, so C External becomes current.
    m.m_slotSel = f.SlotEntryOf(2);
    m.OnSelChangeSlot();
    EXPECT_TRUE(f.P().m_param[0][1].m_bEnabled);
    EXPECT_EQ(f.P().CurSlot(), 2);
    EXPECT_EQ(f.P().CurChannel(), 1);
}

TEST(NewDialog, DataFolderResolution) {
    struct Case {
        const char* text;
        const char* base;
        const char* expect;
    } cases[] = {
        {"/data/x", "/data/", "/data/x/"},
        {"sub", "/data/", "/data/sub/"},
        {"", "/data/", "/data/"},
        {"/data/x///", "/elsewhere/", "/data/x/"},
        {"a/../b/./c", "/data", "/data/b/c/"},
        {"/", "/data/", "/"},
        {"Mess\xc3\xa9s", "/d\xc3\xa9/", "/d\xc3\xa9/Mess\xc3\xa9s/"},
    };
    // Absolute text is kept and relative text is joined to the base. Empty text gives the base,
    // repeated trailing slashes collapse, dot and dot-dot segments resolve, and a base without its
    // slash still joins with one. The root stays bare, and non-ASCII bytes pass through unchanged.
    // Every result ends in a slash.
    for (const Case& c : cases) EXPECT_EQ(ResolveDataFolder(c.text, c.base), c.expect) << c.text;
}

TEST(NewDialog, FolderTakenOverIsTheTypedOneResolvedAgainstTheFolderAtOpening) {
    NewDialogFixture f;
    TempDir dir;
    fs::create_directory(dir.Path() + "/sub");
    f.St().m_strCurrentDir = dir.Path() + "/";
    NewDialogModel& m = f.Open();
    // A relative folder is resolved against m_strCurrentDir as it stood when the dialog opened.
    m.m_strDirectory = "sub";
    ASSERT_TRUE(m.OnOK());
    EXPECT_EQ(m.FolderToTakeOver(), dir.Path() + "/sub/");
}

TEST(NewDialog, AMissingFolderIsOfferedForCreationAndNeverTakenOverAsItIs) {
    NewDialogFixture f;
    TempDir dir;
    f.St().m_strCurrentDir = dir.Path() + "/";
    auto& notices = f.env.ctl.notices;
    NewDialogModel& m = f.Open();
    m.m_strDirectory = "day2/lines";
    const std::string wanted = dir.Path() + "/day2/lines/";

    // Answered No: the dialog stays open; Cancel would leave the data folder as it was.
    notices.ScriptAnswers({Answer::No});
    EXPECT_FALSE(m.OnOK());
    ASSERT_EQ(notices.Count(), 1u);
    // The single notice is the creation question, and it names the full resolved path.
    EXPECT_NE(notices.Notices()[0].text.find(wanted), std::string::npos);
    EXPECT_FALSE(fs::exists(wanted));
    EXPECT_EQ(m.FolderToTakeOver(), dir.Path() + "/");
    EXPECT_TRUE(f.rebuilt.empty());

    // Answered Yes: made, and OK closes.
    notices.ScriptAnswers({Answer::Yes});
    EXPECT_TRUE(m.OnOK());
    EXPECT_TRUE(fs::is_directory(wanted));
    EXPECT_EQ(m.FolderToTakeOver(), wanted);

    // A file in the way: the system's reason, the dialog open.
    std::ofstream(dir.Path() + "/plain") << "x";
    // A path through a regular file: Yes is scripted, creation fails, and the second notice, after
    // the question, carries the system's error text.
    m.m_strDirectory = dir.Path() + "/plain/sub";
    notices.Clear();
    notices.ScriptAnswers({Answer::Yes});
    EXPECT_FALSE(m.OnOK());
    ASSERT_EQ(notices.Count(), 2u);
    EXPECT_NE(notices.Notices()[1].text.find("cannot be created: Not a directory"), std::string::npos)
        << notices.Notices()[1].text;
}

TEST(NewDialog, NameTooLongForTheFolderIsRefusedWithTheDialogOpen) {
    NewDialogFixture f;
    TempDir dir;
    f.St().m_strCurrentDir = dir.Path() + "/";
    NewDialogModel& m = f.Open();
    // 251 + 12 = 263 bytes exceed NAME_MAX 255, so OK fails with notice 138 and the navigator is
    // not rebuilt.
    m.m_strBaseName = std::string(251, 'n');
    f.P().SetCurrent(0, 1);
    EXPECT_FALSE(m.OnOK());
    EXPECT_TRUE(f.env.ctl.notices.Saw(138));
    EXPECT_EQ(f.St().m_strDefaultFileName, m.m_strBaseName);  // taken over before the check
    EXPECT_TRUE(f.rebuilt.empty());
    // 240 + 12 = 252 bytes fit, so OK passes and no 138 notice appears.
    m.m_strBaseName = std::string(240, 'n');
    f.env.ctl.notices.Clear();
    EXPECT_TRUE(m.OnOK());
    EXPECT_FALSE(f.env.ctl.notices.Saw(138));
    // A name that fits beside a folder too deep for a path.
    m.m_strDirectory = "/" + std::string(PATH_MAX - 10, 'd');
    m.m_strBaseName = "site";
    EXPECT_FALSE(m.OnOK());
}

TEST(NewDialog, FileNameLimitsAreTheLinuxOnes) {
    // With NAME_MAX 255 on Linux, the file name adds 12 bytes to the base name (the 13-byte
    // "s_0000_A1.rd3" for "s"): 243 + 12 = 255 fits, while 244 + 12 = 256 does not.
    EXPECT_TRUE(DataFileNameFits("/data/ab/", std::string(NAME_MAX - 12, 'n')));
    EXPECT_FALSE(DataFileNameFits("/data/ab/", std::string(NAME_MAX - 11, 'n')));
    EXPECT_FALSE(DataFileNameFits("/data/ab/", std::string(250, 'n')));
    // UTF-8 counts in bytes.
    std::string wide;
    // 122 two-byte characters are 244 bytes, one past the 243 that fit, even though there are only
    // 122 characters.
    for (int i = 0; i < 122; ++i) wide += "\xc3\xa9";
    EXPECT_FALSE(DataFileNameFits("/d/", wide));
    // "s_0000_A1.rd3" is 13 bytes; the path and its terminating zero fit PATH_MAX.
    EXPECT_FALSE(DataFileNameFits(std::string(PATH_MAX - 14, 'd') + "/", "s"));
    EXPECT_TRUE(DataFileNameFits(std::string(PATH_MAX - 15, 'd') + "/", "s"));
}

TEST(NewDialog, BrowseKeepsTheTypedNameAndTakesTheFolderOverAtOnce) {
    NewDialogFixture f;
    TempDir dir;
    NewDialogModel& m = f.Open();
    m.m_strBaseName = "typed";
    // The chooser answers a folder without a trailing slash; the model adds one and writes it to
    // m_strCurrentDir at once rather than at OK.
    f.folderAnswer = dir.Path();
    m.OnBrowse();
    EXPECT_EQ(m.m_strBaseName, "typed");
    EXPECT_EQ(m.m_strDirectory, dir.Path() + "/");
    EXPECT_EQ(f.St().m_strCurrentDir, dir.Path() + "/");
    EXPECT_EQ(m.FolderToTakeOver(), dir.Path() + "/");  // what Cancel hands the command
    // An empty answer stands for a cancelled chooser.
    f.folderAnswer.reset();
    m.OnBrowse();  // cancelled: nothing changes
    EXPECT_EQ(m.m_strDirectory, dir.Path() + "/");
}

TEST(NewDialog, LoadPresetWithoutPresetsShowsTheMessageAndNoChooser) {
    NewDialogFixture f;
    while (f.P().PresetCount() > 0) f.P().DeletePreset(0);
    NewDialogModel& m = f.Open();
    m.OnLoadPreset();
    EXPECT_TRUE(f.env.ctl.notices.Saw(203));
    EXPECT_EQ(f.chooserRuns, 0);
}

TEST(NewDialog, ChooserEmptiedThenOkCopiesNothing) {
    NewDialogFixture f;
    f.P().AddPreset(DefaultPreset());
    NewDialogModel& m = f.Open();
    const CMeasParam before = f.P().m_param[f.P().CurSlot()][f.P().CurChannel()];
    // The chooser empties the preset list and answers -1, then 0; neither answer copies a record
    // into the current channel.
    f.emptyListInChooser = true;
    f.presetAnswer = -1;
    m.OnLoadPreset();
    EXPECT_EQ(f.chooserRuns, 1);
    const CMeasParam& after = f.P().m_param[f.P().CurSlot()][f.P().CurChannel()];
    EXPECT_EQ(after.m_strName, before.m_strName);
    EXPECT_EQ(after.m_nSamples, before.m_nSamples);
    EXPECT_EQ(m.m_strPresetName, before.m_strName);
    f.presetAnswer = 0;  // an index the emptied list no longer has
    m.OnLoadPreset();
    EXPECT_EQ(f.P().m_param[f.P().CurSlot()][f.P().CurChannel()].m_strName, before.m_strName);
}

TEST(NewDialog, LoadPresetOnExternalCopiesTheRecordAndGivesChannelZeroTheSlotWideValues) {
    NewDialogFixture f(Slots({0, 2}));
    f.Use({{2, 0}});
    CMeasParam preset = DefaultPreset();
    preset.m_bEnabled = true;
    preset.m_nSamples = 1024;
    preset.m_nFreqSteps = 5;
    preset.m_nStacks = 16;
    preset.m_nRampIndex = 2;
    preset.m_dTimeInterval = 0.25;
    preset.m_dDistInterval = 0.05;
    preset.m_bEmSensor = true;
    preset.m_nSignalPos = 1234;
    preset.m_nTimeZero = 77;
    preset.m_fAntSeparation = 0.33f;
    while (f.P().PresetCount() > 0) f.P().DeletePreset(0);
    f.P().AddPreset(CMeasParam());
    f.P().AddPreset(preset);
    NewDialogModel& m = f.Open();
    // Slot C is current after Open; switching to channel 1 makes C External current, and that is
    // the channel the preset is loaded onto.
    m.m_channelSel = 1;
    m.OnSelChangeChannel();
    ASSERT_EQ(f.P().CurSlot(), 2);
    ASSERT_EQ(f.P().CurChannel(), 1);
    const CMeasParam ch0Before = f.P().m_param[2][0];
    f.presetAnswer = 1;
    m.OnLoadPreset();
    const CMeasParam& ext = f.P().m_param[2][1];
    EXPECT_EQ(ext.m_strName, preset.m_strName);
    EXPECT_EQ(m.m_strPresetName, preset.m_strName);
    EXPECT_TRUE(ext.m_bEnabled);
    EXPECT_EQ(ext.m_nSignalPos, 1234);
    EXPECT_EQ(ext.m_nTimeZero, 77);
    // Channel 0 takes the slot-wide acquisition values from the preset although the preset was
    // loaded on channel 1.
    const CMeasParam& in = f.P().m_param[2][0];
    EXPECT_EQ(in.m_nSamples, 1024);
    EXPECT_EQ(in.m_nFreqSteps, 5);
    EXPECT_EQ(in.m_nStacks, 16);
    EXPECT_EQ(in.m_nRampIndex, 2);
    EXPECT_EQ(in.m_dTimeInterval, 0.25);
    EXPECT_EQ(in.m_dDistInterval, 0.05);
    EXPECT_TRUE(in.m_bEmSensor);
    // Per channel: stays as it was.
    EXPECT_EQ(in.m_strName, ch0Before.m_strName);
    EXPECT_EQ(in.m_bEnabled, ch0Before.m_bEnabled);
    EXPECT_EQ(in.m_nSignalPos, ch0Before.m_nSignalPos);
    EXPECT_EQ(in.m_nTimeZero, ch0Before.m_nTimeZero);
    EXPECT_EQ(in.m_fAntSeparation, ch0Before.m_fAntSeparation);
}

TEST(NewDialog, AntennaSettingsRunsOnTheChosenChannelAndRefreshesThePresetName) {
    NewDialogFixture f(Slots({0, 2}));
    f.Use({{0, 0}});
    NewDialogModel& m = f.Open();
    m.m_slotSel = f.SlotEntryOf(2);
    m.m_channelSel = 1;  // chosen in the lists, not yet stored
    // Renaming after the choice shows that the preset name is read again after the settings dialog
    // returns.
    f.P().m_param[2][1].m_strName = "renamed";
    // Settings runs with slot 2 channel 1 current, so the list choices were stored before the seam
    // was called.
    m.OnAntennaSettings();
    EXPECT_EQ(f.settingsRuns, 1);
    EXPECT_EQ(f.settingsSawCurrent, (std::pair<int, int>{2, 1}));
    EXPECT_EQ(m.m_strPresetName, "renamed");
    m.OnAdditionalInfo();
    EXPECT_EQ(f.infoRuns, 1);
}

TEST(NewDialog, NoOccupiedSlotListsNothingAndKeepsTheCurrentSlot) {
    NewDialogFixture f(Slots({}));
    // With no occupied slot, nothing is listed and the slot selection is -1, yet OK leaves current
    // slot 5 channel 1 untouched.
    f.P().SetCurrent(5, 1);
    NewDialogModel& m = f.Open();
    EXPECT_TRUE(m.m_slotEntries.empty());
    EXPECT_EQ(m.m_slotSel, -1);
    ASSERT_TRUE(m.OnOK());
    EXPECT_EQ(f.P().m_nCurSlot.load(), 5);
    EXPECT_EQ(f.P().m_nCurChannel.load(), 1);
}

// Random operations over random parameters and slot layouts: the state stays within its ranges.
TEST(NewDialog, RandomOperationSequencesKeepTheStateInRange) {
    // A fixed seed, so every run plays the same 12 layouts and step sequences.
    std::mt19937 rng(2126);
    for (int round = 0; round < 12; ++round) {
        cusim::Config cfg;
        // About one round in five uses the one-slot model; each slot is occupied with even odds.
        if (rng() % 5 == 0) cfg.model = cusim::Model::T4R;
        for (auto& s : cfg.slots) s.module = rng() % 2 ? cusim::ModuleKind::Coaxial : cusim::ModuleKind::None;
        NewDialogFixture f(cfg);
        CMeasParamSet& p = f.P();
        for (int i = static_cast<int>(rng() % 4); i > 0; --i) p.AddWheel(CWheel("W", 100.0 + rng() % 900, rng() % 2 ? 1 : -1));
        for (int i = static_cast<int>(rng() % 3); i > 0; --i) p.AddPreset(DefaultPreset());
        // Trigger, source, slot and channel are seeded with out-of-range values as well (slot
        // -5..14, channel -2..2), which the checks below require to end in range.
        p.m_nTrigType = static_cast<uint8_t>(rng());
        p.m_nWheelSource = static_cast<uint8_t>(rng());
        p.m_nCurSlot = static_cast<int16_t>(static_cast<int>(rng() % 20) - 5);
        p.m_nCurChannel = static_cast<int16_t>(static_cast<int>(rng() % 5) - 2);
        for (auto& slot : p.m_param)
            for (auto& c : slot) c.m_bEnabled = rng() % 3 == 0;
        NewDialogModel& m = f.Open();
        for (int step = 0; step < 40; ++step) {
            switch (rng() % 9) {
            case 0:
                // Slot selections run from -1 (none) to the last entry, channels from -1 to 1 and
                // modes from 0 to 2.
                m.m_slotSel = static_cast<int>(rng() % (m.m_slotEntries.size() + 1)) - 1;
                m.OnSelChangeSlot();
                break;
            case 1:
                m.m_channelSel = static_cast<int>(rng() % 3) - 1;
                m.OnSelChangeChannel();
                break;
            case 2:
                m.m_modeSel = static_cast<int>(rng() % 3);
                m.OnSelChangeMode();
                break;
            case 3:
                m.m_bActive = !m.m_bActive;
                break;
            case 4:
                // The chooser gives no answer a quarter of the time, otherwise an index from -1 to
                // 3 that may lie past the list; it empties the list one time in six.
                f.presetAnswer = rng() % 4 == 0 ? std::nullopt : std::optional<int>(static_cast<int>(rng() % 5) - 1);
                f.emptyListInChooser = rng() % 6 == 0;
                m.OnLoadPreset();
                break;
            case 5:
                m.OnAntennaSettings();
                break;
            case 6:
                // Wheel selections from -1 to the last entry and sources from -1 to 8 are set
                // without a handler, so only OK or StoreChoices read them.
                m.m_wheelSel = static_cast<int>(rng() % (m.m_wheelEntries.size() + 1)) - 1;
                m.m_wheelSourceSel = static_cast<int>(rng() % 10) - 1;
                break;
            case 7:
                m.OnOK();
                break;
            default:
                m.StoreChoices();
                break;
            }
        }
        // Cancel leaves what the steps stored; OK stores the rest.
        if (rng() % 2) m.OnOK();
        else m.StoreChoices();
        // After any sequence the slot must lie in 0..7 and the channel in 0..1. The source must be
        // the master (16) or a slot input 0..7. The trigger must be a wheel index, time mode 0x80
        // or the key trigger 0xFF.
        EXPECT_GE(p.m_nCurSlot.load(), 0);
        EXPECT_LE(p.m_nCurSlot.load(), 7);
        EXPECT_GE(p.m_nCurChannel.load(), 0);
        EXPECT_LE(p.m_nCurChannel.load(), 1);
        EXPECT_TRUE(p.m_nWheelSource == 16 || p.m_nWheelSource <= 7) << int(p.m_nWheelSource);
        EXPECT_TRUE(p.m_nTrigType < p.WheelCount() || p.m_nTrigType == 0x80 || p.m_nTrigType == 0xFF)
            << int(p.m_nTrigType);
        // Stops at the first failing round, so a failure is reported once rather than again in
        // each later round.
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
}  // namespace gpr
