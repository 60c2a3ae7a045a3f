// The antenna preset list, the trace tag interval and the hardware set-up's models.
#include "sim_env.h"  // the simulator's headers before Qt's

#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "dialogs/antenna_list_model.h"
#include "dialogs/cu_setup_model.h"
#include "dialogs/tag_interval_model.h"
#include "display/field_exchange.h"
#include "model/app_state.h"
#include "recording_notifier.h"
#include "resources/string_ids.h"

namespace gpr {
namespace {

using test::SimEnv;

// ---- antenna preset list ----

struct PresetList {
    // Empties whatever presets the set starts with, then adds count presets named P0, P1, and so
    // on, so each case knows the exact list and its order.
    explicit PresetList(int count) : params(CMeasParamSet::NoFiles{}) {
        while (params.PresetCount() > 0) params.DeletePreset(0);
        for (int i = 0; i < count; ++i) {
            CMeasParam p;
            p.m_strName = "P" + std::to_string(i);
            params.AddPreset(p);
        }
    }
    CMeasParamSet params;
    RecordingNotifier notices;
};

TEST(AntennaList, RemoveKeepsASelectionInTheList) {
    // Each case gives the preset count, the selected row, the scripted answer, the names expected
    // to remain and the selection expected after the remove.
    struct Case {
        int count, sel;
        Answer answer;
        std::vector<std::string> left;
        int selAfter;
    } cases[] = {
        {3, 1, Answer::Yes, {"P0", "P2"}, 1},        // the former third is selected
        {3, 2, Answer::Yes, {"P0", "P1"}, 1},        // the last removed: the new last
        {3, 1, Answer::No, {"P0", "P1", "P2"}, 1},   // refilled, same entry
        {1, 0, Answer::Yes, {}, -1},
        {3, -1, Answer::Yes, {"P0", "P1", "P2"}, -1},  // no selection: no question, none after
    };
    // Each case builds a fresh list, notifier and model, so answers and notices from one case
    // never carry into the next.
    for (const Case& c : cases) {
        PresetList l(c.count);
        l.notices.SetDefaultAnswer(c.answer);
        AntennaListModel m(l.params, &l.notices);
        m.Open();
        // The selection is written straight into the model after Open, which replaces the
        // first-entry selection that Open makes.
        m.m_sel = c.sel;
        m.OnRemovePreset();
        EXPECT_EQ(m.m_entries, c.left) << c.count << " " << c.sel;
        EXPECT_EQ(m.m_sel, c.selAfter) << c.count << " " << c.sel;
        // This checks the preset set itself and not only the displayed entries: a No answer or no
        // selection leaves every preset in place.
        EXPECT_EQ(l.params.PresetCount(), static_cast<int>(c.left.size()));
        // Only a selected row leads to the delete question. With sel -1 the remove returns without
        // asking, so no notice is recorded at all.
        if (c.sel >= 0) {
            ASSERT_EQ(l.notices.Count(), 1u);
            // A copy of the one recorded notice is taken, and the checks below read it.
            const Notice n = l.notices.Notices()[0];
            EXPECT_EQ(n.stringId, IDS_DELETE_ITEM_QUERY);
            EXPECT_EQ(n.text, "Do you really want to delete this item?");
            EXPECT_EQ(n.buttons, Buttons::YesNo);
            EXPECT_EQ(n.icon, Icon::Warning);
        } else {
            EXPECT_EQ(l.notices.Count(), 0u);
        }
    }
}

TEST(AntennaList, OkHandsBackTheSelectionAndMinusOneWhenAllWereRemoved) {
    PresetList l(2);
    l.notices.SetDefaultAnswer(Answer::Yes);
    AntennaListModel m(l.params, &l.notices);
    m.Open();
    EXPECT_EQ(m.m_sel, 0);  // the first entry is selected at opening
    m.m_sel = 1;
    // OnOK copies m_sel into m_nSelected, which is what the dialog hands back.
    m.OnOK();
    EXPECT_EQ(m.m_nSelected, 1);
    // Both answers are Yes. Removing row 1 of P0,P1 leaves P0 selected as the new last. The second
    // remove empties the list and m_sel becomes -1, which the next OK hands back.
    m.OnRemovePreset();
    m.OnRemovePreset();
    m.OnOK();
    EXPECT_EQ(m.m_nSelected, -1);
}

TEST(AntennaList, AddMakesADefaultPresetUnderTheEnteredName) {
    PresetList l(1);
    std::string caption, prompt;
    // The injected prompt function stands in for the name dialog. It records the caption and
    // prompt it is shown and always returns the same name.
    AntennaListModel m(l.params, &l.notices, [&](QWidget*, const std::string& c, const std::string& p) {
        caption = c;
        prompt = p;
        return std::optional<std::string>("Sled 2");
    });
    m.Open();
    m.OnAddPreset();
    EXPECT_EQ(caption, "Enter new preset name");
    EXPECT_EQ(prompt, "Preset_name:");
    ASSERT_EQ(l.params.PresetCount(), 2);
    EXPECT_EQ(l.params.PresetAt(1)->m_strName, "Sled 2");
    // The new preset is compared with a default-constructed CMeasParam, so apart from its name it
    // carries default settings.
    EXPECT_EQ(l.params.PresetAt(1)->m_nSamples, CMeasParam().m_nSamples);
    EXPECT_EQ(m.m_entries.back(), "Sled 2");

    // A pasted line break or tab does not reach the name.
    AntennaListModel pasted(l.params, &l.notices, [](QWidget*, const std::string&, const std::string&) {
        // The returned name holds a CR LF followed by more text, and only the part before the
        // break, "x", becomes the preset name.
        return std::optional<std::string>("x\r\nSAMPLES:9999");
    });
    pasted.Open();
    pasted.OnAddPreset();
    ASSERT_EQ(l.params.PresetCount(), 3);
    EXPECT_EQ(l.params.PresetAt(2)->m_strName, "x");
}

// ---- trace tag interval ----

TEST(TagInterval, RangesAndParsing) {
    // Each case gives the typed interval, the multiplier passed in, whether OK accepts, and the
    // exact notice text when it refuses.
    struct Case {
        const char* interval;
        int multiplierIn;
        bool ok;
        const char* message;
    } cases[] = {
        {"2", 10, true, nullptr},
        {"65535", 10, true, nullptr},
        {" 300 ", 10, true, nullptr},
        {"1", 10, false, "Enter an integer between 2 and 65535."},
        {"65536", 10, false, "Enter an integer between 2 and 65535."},
        {"99999999999999999999", 10, false, "Enter an integer between 2 and 65535."},
        {"-5", 10, false, "Enter an integer between 2 and 65535."},
        {"abc", 10, false, "Enter an integer."},
        {"", 10, false, "Enter an integer."},
        {"12.5", 10, false, "Enter an integer."},
        {"100", 1, false, "Enter an integer between 2 and 1000."},     // only Cancel leaves it then
        {"100", 1001, false, "Enter an integer between 2 and 1000."},
    };
    for (const Case& c : cases) {
        RecordingNotifier notices;
        // The model starts with interval 7, so a refused OK can be shown to leave the stored value
        // untouched.
        TagIntervalModel m(7, c.multiplierIn, &notices);
        m.m_strInterval = c.interval;
        EXPECT_EQ(m.OnOK(), c.ok) << c.interval;
        if (c.ok) {
            // std::stoi skips the leading blank of " 300 " and stops at the trailing one, which
            // gives the 300 the model is expected to have stored.
            EXPECT_EQ(m.m_nTagInterval, std::stoi(c.interval));
            EXPECT_EQ(m.m_nTagMultiplier, c.multiplierIn);  // passes through unchanged
            EXPECT_EQ(notices.Count(), 0u);
        } else {
            // A refusal keeps 7 and raises exactly one notice. A multiplier of 1 or 1001 is
            // refused with the 2..1000 message even though the interval 100 itself is in range.
            EXPECT_EQ(m.m_nTagInterval, 7) << c.interval;
            ASSERT_EQ(notices.Count(), 1u) << c.interval;
            EXPECT_EQ(notices.Notices()[0].text, c.message);
        }
    }
}

TEST(TagInterval, RandomTextsAreStoredOnlyWhenValid) {
    // The fixed seed makes the 2000 random texts the same on every run.
    std::mt19937 rng(6108);
    // Digits are mixed with blank, signs, dot, exponent letters and x, so the texts often come
    // near a valid number without being one.
    const char alphabet[] = "0123456789 -+.eEx";
    for (int i = 0; i < 2000; ++i) {
        // The length runs from 0 to 7, so the empty text is covered too.
        std::string text(rng() % 8, ' ');
        // sizeof minus one leaves out the terminating null, so it never lands in the text.
        for (char& ch : text) ch = alphabet[rng() % (sizeof(alphabet) - 1)];
        // With a null notifier, OnOK must still refuse bad texts without a place to report them.
        TagIntervalModel m(7, 10, nullptr);
        m.m_strInterval = text;
        const bool ok = m.OnOK();
        // The reference parse uses the full int range, so the 2..65535 bound is checked here,
        // apart from the parser.
        const auto v = ParseIntegerField(text, INT_MIN, INT_MAX);
        EXPECT_EQ(ok, v && *v >= 2 && *v <= 65535) << text;
        EXPECT_EQ(m.m_nTagInterval, ok ? static_cast<int>(*v) : 7) << text;
    }
}

// ---- hardware set-up ----

TEST(CuSetup, UnitIdentityText) {
    // Each case pairs a raw unit id with the text shown for it.
    struct Case {
        uint32_t id;
        const char* text;
    } cases[] = {
        {0x2000ABCD, "T4R - 0XABCD"},
        {0x10000001, "Zarvo - 0X1"},
        {0x10000000, "Zarvo - 0"},
        {0x1FFFFFFF, "Zarvo - 0XFFFFFFF"},
        {0x30000000, "No control unit connected"},
        {0x00000571, "No control unit connected"},
        {0xF0000001, "No control unit connected"},
    };
    // Per the table, the top four bits pick the text: 0x2 and 0x1 each give a unit name, while
    // 0x3, 0x0 and 0xF give "No control unit connected". The low 28 bits follow in upper-case hex
    // with a 0X prefix, and zero is shown as a bare 0.
    for (const Case& c : cases) EXPECT_EQ(UnitIdentityText(c.id), c.text) << std::hex << c.id;
}

TEST(CuSetup, OpeningAsksTheUnitAndShowsTheOptions) {
    cusim::Config cfg;
    // The simulated unit reports this id, so the query that Open makes reads it back.
    cfg.unitId = 0x2000ABCD;
    SimEnv env(cfg);
    ASSERT_TRUE(env.connected);
    CMeasParamSet& p = env.ctl.state.m_measParams;
    p.m_nMissedTraceMode = 1;
    p.m_bBeeper = true;
    p.m_nCountry = 7;  // above 2: shown unticked, stored as 0
    p.m_bBidirectional = true;
    p.m_bDcMeasFilt = false;
    p.m_nEthCorr = 4;
    // The adapter index 1 picks the second of two names.
    CuSetupModel m(env.ctl.state, 1, {"eth0", "eth1"}, &env.ctl.notices);
    m.Open();
    EXPECT_EQ(m.m_strUnitText, "T4R - 0XABCD");
    EXPECT_EQ(m.m_adapterSel, 1);
    EXPECT_TRUE(m.m_bMissedTraces);
    EXPECT_TRUE(m.m_bAudio);
    EXPECT_FALSE(m.m_bKillSwitch);
    EXPECT_TRUE(m.m_bBidirectional);
    EXPECT_FALSE(m.m_bDcFilter);
    EXPECT_EQ(m.m_strEthCorr, "4");
    // Only the offset text is changed. OK then writes back every option, so country 7 comes back
    // as 0, while missed trace mode keeps 1 and the offset becomes 12.
    m.m_strEthCorr = "12";
    EXPECT_TRUE(m.OnOK());
    EXPECT_EQ(p.m_nCountry, 0);
    EXPECT_EQ(p.m_nMissedTraceMode, 1);
    EXPECT_EQ(p.m_nEthCorr, 12);
    // m_nIfaceIndex hands back the adapter selection made at opening.
    EXPECT_EQ(m.m_nIfaceIndex, 1);
}

// More trailing bytes than the capture keeps room for after the unit's longest frame would have every
// full-size frame cut and lost: such an offset is refused and the dialog stays open.
TEST(CuSetup, OffsetBeyondTheCaptureRoomIsRefused) {
    SimEnv env;
    CMeasParamSet& p = env.ctl.state.m_measParams;
    struct Case {
        const char* text;
        bool accepted;
        int stored;
    };
    // The accepted range is 0 to 64. Any value over 64, a negative number, or a text too big for
    // an int is refused, and a refusal leaves the stored 5.
    const Case cases[] = {{"64", true, 64}, {"65", false, 5}, {"1000", false, 5}, {"99999999999", false, 5},
                          {"-1", false, 5}, {"0", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The environment is shared by all cases, so the stored offset and the notices are reset
        // each time.
        p.m_nEthCorr = 5;
        env.ctl.notices.Clear();
        CuSetupModel m(env.ctl.state, 0, {"sim0"}, &env.ctl.notices);
        m.Open();
        m.m_strEthCorr = c.text;
        EXPECT_EQ(m.OnOK(), c.accepted);
        EXPECT_EQ(p.m_nEthCorr, c.stored);
        if (c.accepted) {
            EXPECT_EQ(env.ctl.notices.Count(), 0u);
        } else {
            ASSERT_EQ(env.ctl.notices.Count(), 1u);
            EXPECT_EQ(env.ctl.notices.Notices()[0].text, "Enter an integer between 0 and 64.");
        }
    }
}

TEST(CuSetup, SilentUnitShowsNoUnitEveryTime) {
    SimEnv env;
    ASSERT_TRUE(env.connected);
    for (int i = 0; i < 2; ++i) {
        // The fault is injected before each opening, so both Opens find the unit silent. The
        // second pass shows that an earlier failure does not change what is shown.
        env.unit->InjectFault({cusim::Fault::NoAnswer, 0, 0, 0, 61});
        CuSetupModel m(env.ctl.state, 0, {"sim0"}, nullptr);
        m.Open();
        EXPECT_EQ(m.m_strUnitText, "No control unit connected") << i;
    }
}

TEST(CuSetup, EmptyOffsetStoresTheFiveOptionsAndKeepsTheDialogOpen) {
    SimEnv env;
    CMeasParamSet& p = env.ctl.state.m_measParams;
    p.m_nEthCorr = 3;
    // Adapter index 5 with an empty adapter list.
    CuSetupModel m(env.ctl.state, 5, {}, &env.ctl.notices);
    m.Open();
    EXPECT_EQ(m.m_adapterSel, -1);  // an index past the list selects nothing
    m.m_bAudio = true;
    m.m_bKillSwitch = true;
    m.m_bDcFilter = false;
    m.m_strEthCorr = "";
    // The empty offset is refused, yet the options set before it are already stored: beeper on,
    // country 1 from the ticked kill switch, and DC filter off. The offset stays 3.
    EXPECT_FALSE(m.OnOK());
    EXPECT_TRUE(p.m_bBeeper);
    EXPECT_EQ(p.m_nCountry, 1);
    EXPECT_FALSE(p.m_bDcMeasFilt);
    EXPECT_EQ(p.m_nEthCorr, 3);
    ASSERT_EQ(env.ctl.notices.Count(), 1u);
    EXPECT_EQ(env.ctl.notices.Notices()[0].text, "Enter an integer.");
    // "0" is in range, so this second OK is accepted.
    m.m_strEthCorr = "0";
    EXPECT_TRUE(m.OnOK());
    EXPECT_EQ(m.m_nIfaceIndex, -1);  // no adapters: OK hands back -1
}

}  // namespace
}  // namespace gpr
