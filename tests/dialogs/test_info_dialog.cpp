// The measurement information dialog's model: what it shows of the header, the checks of its fields, and
// when OK writes the header file (only while the channel's ".rd3" is open).
#include "sim_env.h"  // the simulator's headers before Qt's

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include "dialogs/info_model.h"
#include "dialogs/new_dialog_model.h"
#include "dialogs/param_dlg.h"
#include "dialogs/param_dlg_model.h"
#include "display/field_exchange.h"
#include "platform/text_file.h"
#include "model/app_state.h"
#include "resources/string_ids.h"
#include "scripted_dialogs.h"

namespace gpr {
namespace {

using test::SimEnv;
namespace fs = std::filesystem;

struct InfoFixture {
    InfoFixture() {
        env.ctl.UseChannels({{0, 0}});
        env.ctl.Param(0, 0).m_nSamples = 128;
        env.ctl.Param(0, 0).m_dTimeInterval = 0.05;
    }
    CAppState& St() { return env.ctl.state; }
    CRadarChannelFile& Ch() { return env.ctl.Channel(0, 0); }
    // The dialog opened on the current channel, with these texts typed and OK pressed.
    bool TypeAndOk(const std::string& op, const std::string& separation = "0.2") {
        InfoModel m(St(), &env.ctl.notices);
        m.Open();
        m.m_strOperator = op;
        m.m_strSeparation = separation;
        return m.OnOK();
    }
    std::string Rad() const { return env.ctl.ReadFile(const_cast<InfoFixture*>(this)->Ch().m_strRadPath); }
    // Some traces into the running measurement.
    void Traces() {
        ASSERT_TRUE(env.ctl.PumpUntil([this] {
            env.unit->Step(20);
            return St().m_radarData.TraceCount(0, 0) >= 5;
        }, 20000));
    }
    // A measurement started and stopped in stepping time; its document closed when close is set.
    void Record(bool close) {
        ASSERT_TRUE(env.ctl.Start());
        ASSERT_TRUE(St().m_bMeasuring);
        Traces();
        ASSERT_TRUE(env.ctl.Stop());
        env.ctl.Pump();
        if (close) env.ctl.Close();
    }

    SimEnv env;
};

TEST(InfoDialog, OpeningShowsTheHeaderInTheDisplayUnit) {
    struct Case {
        float frequency;
        int samples;
        double interval;
        const char* units;
        double shownFrequency, shownWindow, shownInterval;
        const char* unitName;
        const char* separation;  // 0.3048 m in the display unit
    } cases[] = {
        {1234.56f, 512, 0.05, "F", 1234.6, 414.7, 0.164, "feet", "1"},
        {1000.0f, 400, 0.05, "M", 1000.0, 400.0, 0.05, "meters", "0.3048"},
        {0.0f, 512, 0.02, "I", 0.0, 0.0, 0.787, "inches", "12"},
        {std::numeric_limits<float>::quiet_NaN(), 512, 0.0, "M", 0.0, 0.0, 0.0, "meters", "0.3048"},
        {std::numeric_limits<float>::infinity(), 512, 0.0, "M", 0.0, 0.0, 0.0, "meters", "0.3048"},
    };
    for (const Case& c : cases) {
        InfoFixture f;
        f.St().m_measParams.m_strUnits = c.units;
        CRadarChannelFile& h = f.Ch();
        h.m_fFrequency = c.frequency;
        h.m_nSamples = c.samples;
        h.m_dInterval = c.interval;
        h.m_nStacks = 8;
        h.m_fAntSeparation = 0.3048f;
        SetHeaderText(h.m_szSite, "quarry");
        InfoModel m(f.St(), nullptr);
        m.Open();
        SCOPED_TRACE(c.frequency);
        EXPECT_DOUBLE_EQ(m.m_dFrequency, c.shownFrequency);
        EXPECT_DOUBLE_EQ(m.m_dTimeWindow, c.shownWindow);
        EXPECT_DOUBLE_EQ(m.m_dInterval, c.shownInterval);
        EXPECT_EQ(m.m_strUnitName, c.unitName);
        EXPECT_EQ(m.m_nSamples, c.samples);
        EXPECT_EQ(m.m_nStacks, 8);
        EXPECT_EQ(m.m_strSite, "quarry");
        EXPECT_EQ(m.m_strSeparation, c.separation);
    }
}

TEST(InfoDialog, FieldChecks) {
    const std::string utf80 = std::string(78, 'a') + "\xc3\xa9";  // 80 bytes
    struct Case {
        std::string text, separation;
        bool ok;
        std::string message;  // shown on refusal
    } cases[] = {
        {"op", "0.01", true, ""},
        {"op", "100", true, ""},
        {utf80, "0.2", true, ""},
        {utf80 + "x", "0.2", false, "Enter no more than 80 characters."},
        {"op", "0.005", false, "Enter a number between 0.01 and 100."},
        {"op", "100.5", false, "Enter a number between 0.01 and 100."},
        {"op", "nan", false, "Enter a number."},
        {"op", "1e400", false, "Enter a number."},
        {"op", "0x10", false, "Enter a number."},
        {"op", "", false, "Enter a number."},
        {"op", "12abc", false, "Enter a number."},
    };
    for (const Case& c : cases) {
        InfoFixture f;
        SCOPED_TRACE(c.separation + " / " + std::to_string(c.text.size()));
        const float sepBefore = f.Ch().m_fAntSeparation;
        EXPECT_EQ(f.TypeAndOk(c.text, c.separation), c.ok);
        if (c.ok) {
            EXPECT_EQ(std::string(f.Ch().m_szOperator), c.text);
            EXPECT_FLOAT_EQ(f.Ch().m_fAntSeparation, std::stof(c.separation));
            EXPECT_EQ(f.env.ctl.notices.Count(), 0u);
        } else {
            EXPECT_EQ(std::string(f.Ch().m_szOperator), "_");
            EXPECT_EQ(f.Ch().m_fAntSeparation, sepBefore);
            ASSERT_EQ(f.env.ctl.notices.Count(), 1u);
            EXPECT_EQ(f.env.ctl.notices.Notices()[0].text, c.message);
        }
    }
}

TEST(InfoDialog, SeparationIsStoredInMetres) {
    InfoFixture f;
    f.St().m_measParams.m_strUnits = "F";
    ASSERT_TRUE(f.TypeAndOk("op", "10"));
    EXPECT_FLOAT_EQ(f.Ch().m_fAntSeparation, 3.048f);
}

TEST(InfoDialog, OkWritesTheHeaderOnlyWhileItsSamplesAreOpen) {
    InfoFixture f;
    // Recording: the texts reach the open measurement's header.
    ASSERT_TRUE(f.env.ctl.Start());
    f.Traces();
    ASSERT_TRUE(f.TypeAndOk("while recording"));
    EXPECT_NE(f.Rad().find("OPERATOR:while recording\r\n"), std::string::npos);
    ASSERT_TRUE(f.env.ctl.Stop());
    f.env.ctl.Pump();
    const std::string rad = f.Ch().m_strRadPath;
    const std::string rd3Name = f.Ch().m_strRd3Name;
    f.env.ctl.Close();
    const std::string stored = f.env.ctl.ReadFile(rad);
    ASSERT_FALSE(stored.empty());

    // After the close the header is an earlier measurement's: it stays byte for byte.
    ASSERT_TRUE(f.TypeAndOk("after close", "0.5"));
    EXPECT_EQ(f.env.ctl.ReadFile(rad), stored);
    EXPECT_EQ(f.env.ctl.notices.Count(), 0u);

    // Viewing the stored measurement: written, the separation included.
    f.St().m_bViewOnly = true;
    ASSERT_EQ(f.St().m_radarData.OpenForViewing(rd3Name), 0);
    ASSERT_TRUE(f.Ch().IsOpen());
    ASSERT_TRUE(f.TypeAndOk("while viewing", "0.75"));
    const std::string viewed = f.env.ctl.ReadFile(rad);
    EXPECT_NE(viewed.find("OPERATOR:while viewing\r\n"), std::string::npos);
    EXPECT_NE(viewed.find("ANTENNA SEPARATION: 0.750000\r\n"), std::string::npos);
    EXPECT_NE(viewed.find(CFormat("LAST TRACE:%d\r\n", f.Ch().m_nLastTrace)), std::string::npos);
}

TEST(InfoDialog, APastedLineBreakInAnyTextAddsNoKeyToTheHeader) {
    InfoFixture f;
    ASSERT_TRUE(f.env.ctl.Start());
    f.Traces();
    InfoModel m(f.St(), &f.env.ctl.notices);
    m.Open();
    for (std::string* text : {&m.m_strOperator, &m.m_strCustomer, &m.m_strSite, &m.m_strComment})
        *text = "x\r\nSAMPLES:9999\tA";
    ASSERT_TRUE(m.OnOK());
    const std::string rad = f.Rad();
    EXPECT_EQ(rad.find("9999"), std::string::npos);
    for (const char* key : {"OPERATOR:", "CUSTOMER:", "SITE:"})
        EXPECT_NE(rad.find(std::string("\r\n") + key + "x\r\n"), std::string::npos) << key;
    CRadHeader back;
    back.ParseText(rad);
    EXPECT_EQ(back.m_nSamples, 128);
    ASSERT_TRUE(f.env.ctl.Stop());
}

// Settings of the other channel of a recorded slot are refused on every path, so the recorded channel's
// header, rewritten by F3 + OK, still describes its traces.
TEST(InfoDialog, TheRecordedChannelsPartnerCannotChangeTheSlotsSettings) {
    InfoFixture f;
    f.Record(false);
    const std::string before = f.Rad();
    const CMeasParam slotValues = f.env.ctl.Param(0, 0);
    f.St().m_measParams.SetCurrent(0, 1);

    // "Edit Measurement Settings" on A External: refused before the dialog (the script fails the test on any).
    test::ScriptedDialogs dialogs;
    EXPECT_FALSE(RunParamDlg(nullptr, f.env.ctl.app, dialogs));
    EXPECT_TRUE(dialogs.Shown().empty());
    // The dialog's own paths write nothing: its preview tick, OK and a new preset.
    ParamDlgModel pm(f.env.ctl.app, f.env.ctl.notices,
                     [](const std::string&, const std::string&) { return std::optional<std::string>("new"); });
    pm.acquire = [](int16_t*, int) {};
    pm.Init();
    pm.OnFreqStepsSlider(4);
    EXPECT_EQ(pm.Tick(), ParamDlgModel::TickResult::EndDialog);
    EXPECT_EQ(pm.OnOK(), ParamDlgModel::OkResult::Refused);
    EXPECT_FALSE(pm.OnSaveAsPreset());
    // Load preset of the new measurement dialog: refused before the chooser.
    int chooserRuns = 0;
    NewDialogModel::Seams seams;
    seams.choosePreset = [&chooserRuns](QWidget*) {
        ++chooserRuns;
        return std::optional<int>(0);
    };
    seams.notifier = &f.env.ctl.notices;
    NewDialogModel nm(f.St(), seams);
    nm.Open();
    nm.OnLoadPreset();
    EXPECT_EQ(chooserRuns, 0);
    EXPECT_EQ(f.env.ctl.notices.CountId(IDS_PROFILE_OPEN), 4u);
    EXPECT_EQ(f.env.ctl.Param(0, 1).m_nFreqSteps, slotValues.m_nFreqSteps);

    // F3 + OK on A Internal.
    f.St().m_measParams.SetCurrent(0, 0);
    InfoModel info(f.St(), &f.env.ctl.notices);
    info.Open();
    ASSERT_TRUE(info.OnOK());
    EXPECT_EQ(f.Rad(), before);
    f.env.ctl.Close();
}

// The trigger, the wheel source and the direction are the whole unit's: while a channel holds traces, the
// new measurement dialog opened on another slot keeps them, so F3 + OK on the recorded channel (and a
// continued recording) still states the trigger its traces were taken with. Once the files are closed the
// same choices are taken.
TEST(InfoDialog, ANewMeasurementOnAnotherSlotKeepsTheRecordedTrigger) {
    InfoFixture f;
    CMeasParamSet& p = f.St().m_measParams;
    p.AddWheel(CWheel("W", 500.0, -1));
    p.m_nWheelSource = NewDialogModel::kMasterWheelSource;
    p.m_nMeasDirection = 1;
    f.Record(false);
    const std::string before = f.Rad();
    NewDialogModel::Seams seams;
    seams.notifier = &f.env.ctl.notices;
    // Wheel "W" on slot C's input, reversed, chosen with B Internal (no traces) shown.
    auto chooseWheelOnB = [&] {
        p.SetCurrent(1, 0);
        NewDialogModel nm(f.St(), seams);
        nm.Open();
        nm.m_modeSel = NewDialogModel::kModeWheel;
        nm.OnSelChangeMode();
        nm.m_wheelSel = 0;
        nm.m_wheelSourceSel = 3;
        nm.m_bReverse = true;
        EXPECT_TRUE(nm.OnOK());
        return nm.m_bTriggerEnabled;
    };

    EXPECT_FALSE(chooseWheelOnB());
    EXPECT_EQ(p.m_nTrigType, 0x80);
    EXPECT_EQ(p.m_nWheelSource, NewDialogModel::kMasterWheelSource);
    EXPECT_EQ(p.m_nMeasDirection, 1);
    EXPECT_EQ(f.env.ctl.notices.Count(), 0u);
    p.SetCurrent(0, 0);
    InfoModel info(f.St(), &f.env.ctl.notices);
    info.Open();
    ASSERT_TRUE(info.OnOK());
    EXPECT_EQ(f.Rad(), before);

    f.env.ctl.Close();
    EXPECT_TRUE(chooseWheelOnB());
    EXPECT_EQ(p.m_nTrigType, 0);
    EXPECT_EQ(p.m_nWheelSource, 2);
    EXPECT_EQ(p.m_nMeasDirection, -1);
}

TEST(InfoDialog, AHeaderThatCannotBeWrittenShowsTheMessageAndTheDialogCloses) {
    InfoFixture f;
    ASSERT_TRUE(f.env.ctl.Start());
    const std::string rad = f.Ch().m_strRadPath;
    // A folder where the header file should be: the rename over it fails, as on a full or broken disk.
    fs::remove(rad);
    fs::create_directory(rad);
    EXPECT_TRUE(f.TypeAndOk("op"));
    EXPECT_TRUE(f.env.ctl.notices.Saw(IDS_HEADER_WRITE_ERROR));
    fs::remove(rad);
    ASSERT_TRUE(f.env.ctl.Stop());
}

TEST(InfoDialog, TextsTypedBeforeAStartReachThatStartsHeader) {
    InfoFixture f;
    // An earlier measurement, closed: its texts are gone with it.
    f.Record(true);
    ASSERT_TRUE(f.TypeAndOk("Anna"));
    {
        InfoModel m(f.St(), &f.env.ctl.notices);
        m.Open();
        EXPECT_EQ(m.m_strOperator, "Anna");
        m.m_strCustomer = "Roads";
        m.m_strSite = "Bridge 4";
        m.m_strComment = "wet";
        ASSERT_TRUE(m.OnOK());
    }
    f.Record(false);
    const std::string rad = f.Rad();
    EXPECT_NE(rad.find("OPERATOR:Anna\r\n"), std::string::npos);
    EXPECT_NE(rad.find("CUSTOMER:Roads\r\n"), std::string::npos);
    EXPECT_NE(rad.find("SITE:Bridge 4\r\n"), std::string::npos);
    EXPECT_NE(rad.find("COMMENT:wet\r\n"), std::string::npos);
    // The document's own close resets them.
    f.env.ctl.Close();
    EXPECT_STREQ(f.Ch().m_szOperator, "_");
}

TEST(InfoDialog, RandomTextsAreStoredOnlyWhenValidAndNothingIsWrittenWithoutAnOpenFile) {
    InfoFixture f;
    f.Record(true);
    const std::string rad = f.Ch().m_strRadPath;
    const std::string stored = f.env.ctl.ReadFile(rad);
    std::mt19937 rng(21);
    const char* seps[] = {"0.005", "0.01", "1", "100", "100.5", "nan", "inf", "-1", "abc", "", " 2 ", "1e1", "5,5"};
    for (int i = 0; i < 300; ++i) {
        std::string text(rng() % 90, ' ');
        for (char& ch : text) ch = static_cast<char>(rng() % 256);
        const std::string sep = seps[rng() % std::size(seps)];
        InfoModel m(f.St(), &f.env.ctl.notices);
        m.Open();
        const std::string opBefore = f.Ch().m_szOperator;
        m.m_strOperator = text;
        m.m_strSeparation = sep;
        const bool ok = m.OnOK();
        const auto v = ParseNumberField(sep);
        const bool valid = text.size() <= 80 && v && *v >= 0.01 && *v <= 100;
        EXPECT_EQ(ok, valid) << sep << " " << text.size();
        if (!ok) {
            EXPECT_EQ(std::string(f.Ch().m_szOperator), opBefore);
        }
    }
    EXPECT_EQ(f.env.ctl.ReadFile(rad), stored);
}

}  // namespace
}  // namespace gpr
