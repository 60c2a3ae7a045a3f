// The wheel list: labels, New through a scripted calibration, Delete after the operator's answer, the
// trigger following its wheel, and the buttons under a measurement.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <random>

#include "dialogs/wheel_dlg.h"
#include "measure_controller.h"
#include "model/app_state.h"
#include "model/radar_data.h"
#include "platform/text_file.h"
#include "model/meas_param.h"
#include "recording_notifier.h"
#include "resources/string_ids.h"
#include "temp_dir.h"

namespace gpr {
namespace {

// The presets are kept in a temp dir. The gate starts as connected and not measuring, and next
// scripts what the calibration dialog returns.
struct ListFixture : ::testing::Test {
    test::TempDir dir;
    CMeasParamSet params{dir.Path(), CMeasParamSet::Deferred{}};
    RecordingNotifier notifier;
    WheelListGate gate{true, false};
    std::optional<WheelCalibration> next;  // what the calibration dialog returns
    int calibrations = 0;

    // The calibration callback counts its calls and returns next. The gate callback reads the
    // fixture's gate at each call, so a test can change the gate after the dialog is open.
    std::unique_ptr<CWheelDlg> Open() {
        auto dlg = std::make_unique<CWheelDlg>(
            params, &notifier,
            [this] {
                ++calibrations;
                return next;
            },
            [this] { return gate; });
        dlg->OnInitDialog();
        return dlg;
    }
    static std::vector<std::string> Rows(const CWheelDlg& dlg) {
        std::vector<std::string> out;
        for (int i = 0; i < dlg.List()->count(); ++i) out.push_back(dlg.List()->item(i)->text().toStdString());
        return out;
    }
    // The defaults of 400 and +1 give every added preset the label suffix "(+ 400.00)".
    void Add(const char* name, double calibration = 400.0, int16_t direction = 1) {
        params.AddWheel(CWheel(name, calibration, direction));
    }
};

TEST_F(ListFixture, LabelsShowNameDirectionAndCalibration)
{
    Add("Cart", 412.345, -1);
    Add("Cart", 412.345, 1);
    Add("", 100.0, 1);
    Add("Zero", 0.0, 0);  // a direction below 1 shows as minus
    auto dlg = Open();
    // The label is the name, the direction sign and the calibration to two decimals, so 412.345
    // shows as 412.35. A nameless preset gives an empty row, and nothing is selected at opening.
    EXPECT_EQ(Rows(*dlg), (std::vector<std::string>{"Cart (- 412.35)", "Cart (+ 412.35)", "", "Zero (- 0.00)"}));
    EXPECT_EQ(dlg->List()->currentRow(), -1);
}

TEST_F(ListFixture, DeleteAndNewFollowTheListRules)
{
    enum Op { New, NewCancelled, Delete, DeleteNo };
    struct Case {
        const char* what;
        std::vector<const char*> before;
        int select;
        Op op;
        std::vector<std::string> rows;
        int selected;
        int asked;  // 57608 boxes
    };
    // After a delete the remaining rows show names only, while an untouched list or one after New
    // shows full labels. Delete with no selection still asks but removes nothing.
    const std::vector<Case> cases = {
        {"delete middle: names only, same row", {"a", "b", "c"}, 1, Delete, {"a", "c"}, 1, 1},
        {"delete last: the new last", {"a", "b", "c"}, 2, Delete, {"a", "b"}, 1, 1},
        {"delete the only one: empty, none", {"a"}, 0, Delete, {}, -1, 1},
        {"answered No: nothing", {"a", "b"}, 0, DeleteNo, {"a (+ 400.00)", "b (+ 400.00)"}, 0, 1},
        {"no selection: asked, nothing", {"a", "b"}, -1, Delete, {"a (+ 400.00)", "b (+ 400.00)"}, -1, 1},
        {"new: full label, selected", {"a"}, -1, New, {"a (+ 400.00)", "W (- 12.50)"}, 1, 0},
        {"new cancelled: nothing", {"a"}, 0, NewCancelled, {"a (+ 400.00)"}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        while (params.WheelCount()) params.DeleteWheel(0);
        for (const char* n : c.before) Add(n);
        notifier.Clear();
        notifier.ScriptAnswers({c.op == DeleteNo ? Answer::No : Answer::Yes});
        // Only the New case gets a calibration. Every other case gets nullopt, which NewCancelled
        // sees as a cancelled calibration.
        next = c.op == New ? std::optional<WheelCalibration>(WheelCalibration{"W", -12.5, -1}) : std::nullopt;
        auto dlg = Open();
        // Passing -1 clears the selection.
        dlg->List()->setCurrentRow(c.select);
        if (c.op == New || c.op == NewCancelled) QTest::mouseClick(dlg->NewButton(), Qt::LeftButton);
        else QTest::mouseClick(dlg->DeleteButton(), Qt::LeftButton);
        EXPECT_EQ(Rows(*dlg), c.rows);
        EXPECT_EQ(dlg->List()->currentRow(), c.selected);
        EXPECT_EQ(static_cast<int>(params.WheelCount()), static_cast<int>(c.rows.size()));
        EXPECT_EQ(static_cast<int>(notifier.CountId(IDS_DELETE_ITEM_QUERY)), c.asked);
        if (c.asked) {
            EXPECT_EQ(notifier.Notices()[0].buttons, Buttons::YesNo);
            EXPECT_EQ(notifier.Notices()[0].icon, Icon::Warning);
        }
    }
    // The preset made by New holds the calibration's size and its direction.
    ASSERT_EQ(params.WheelCount(), 1);
    while (params.WheelCount()) params.DeleteWheel(0);
    next = WheelCalibration{"W", -12.5, -1};
    auto dlg = Open();
    dlg->OnNew();
    // A calibration of -12.5 is stored as its magnitude 12.5, and the sign is kept in the separate
    // direction -1.
    EXPECT_EQ(params.WheelAt(0)->m_dCalibration, 12.5);
    EXPECT_EQ(params.WheelAt(0)->m_nDirection, -1);
}

// The delete turns the remaining rows into plain names, and New still appends its full label and
// selects the new last row.
TEST_F(ListFixture, NewAfterADeleteShowsItsFullLabelAndIsSelected)
{
    Add("a");
    Add("b");
    notifier.ScriptAnswers({Answer::Yes});
    next = WheelCalibration{"c", 250.0, 1};
    auto dlg = Open();
    dlg->List()->setCurrentRow(0);
    dlg->OnDelete();
    dlg->OnNew();
    EXPECT_EQ(Rows(*dlg), (std::vector<std::string>{"b", "c (+ 250.00)"}));
    EXPECT_EQ(dlg->List()->currentRow(), 1);
}

TEST_F(ListFixture, TheTriggerKeepsNamingTheWheelTheOperatorChose)
{
    struct Case {
        int deleted;
        uint8_t trigger;  // after
        const char* names;
    };
    // The trigger is index 2 in w0..w3. Deleting w0 or w1 moves it to 1 so it still names w2, and
    // deleting w3 leaves it alone. In case 2, w3 is removed first and the trigger's own w2 is
    // deleted, so index 2 is past the end.
    for (const Case& c : {Case{0, 1, "w2"}, Case{2, 2, nullptr}, Case{1, 1, "w2"}, Case{3, 2, "w2"}}) {
        SCOPED_TRACE(c.deleted);
        while (params.WheelCount()) params.DeleteWheel(0);
        for (const char* n : {"w0", "w1", "w2", "w3"}) Add(n);
        if (c.deleted == 2) params.DeleteWheel(3);  // the trigger's own wheel, then nothing behind it
        params.m_nTrigType = 2;
        notifier.ScriptAnswers({Answer::Yes});
        auto dlg = Open();
        dlg->List()->setCurrentRow(c.deleted);
        dlg->OnDelete();
        EXPECT_EQ(params.m_nTrigType, c.trigger);
        // WheelAt returns null for an index past the end.
        const CWheel* w = params.WheelAt(params.m_nTrigType);
        if (c.names) {
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->m_strName, c.names);
        } else {
            EXPECT_EQ(w, nullptr);  // past the end: the start's fallback wheel
        }
    }
}

TEST_F(ListFixture, MeasuringLocksNewAndDeleteAndNoUnitLocksNew)
{
    Add("a");
    struct Case {
        WheelListGate gate;
        bool canNew, canDelete;
    };
    // The gate is connected then measuring. Measuring locks both buttons, a missing unit locks
    // only New, and a connected idle unit allows both.
    for (const Case& c : {Case{{true, true}, false, false}, Case{{false, false}, false, true},
                          Case{{true, false}, true, true}}) {
        SCOPED_TRACE(c.gate.connected * 2 + c.gate.measuring);
        gate = c.gate;
        notifier.Clear();
        notifier.ScriptAnswers({Answer::Yes});
        // The calibration count is reset per case, so it shows whether this OnNew reached the
        // calibration.
        calibrations = 0;
        next = std::nullopt;
        auto dlg = Open();
        EXPECT_EQ(dlg->NewButton()->isEnabled(), c.canNew);
        EXPECT_EQ(dlg->DeleteButton()->isEnabled(), c.canDelete);
        // The handlers themselves refuse too (a command may come while the buttons lag).
        dlg->OnNew();
        EXPECT_EQ(calibrations, c.canNew ? 1 : 0);
        dlg->List()->setCurrentRow(0);
        dlg->OnDelete();
        // One notice means the delete question was asked, and the scripted Yes then removes the
        // only preset.
        EXPECT_EQ(notifier.Count(), c.canDelete ? 1u : 0u);
        EXPECT_EQ(params.WheelCount(), c.canDelete ? 0 : 1);
        // The preset is put back so the next case starts with one wheel.
        if (params.WheelCount() == 0) Add("a");
        // A measurement that starts while the list is open greys the buttons at the next refresh.
        gate = {true, true};
        // UpdateButtons reads the gate again, which is why the new measuring state takes effect
        // without reopening.
        dlg->UpdateButtons();
        EXPECT_FALSE(dlg->NewButton()->isEnabled());
        EXPECT_FALSE(dlg->DeleteButton()->isEnabled());
    }
}

// Traces recorded with a wheel keep it: Delete of the trigger's wheel, or of one before it, is refused with
// 57610 while a channel holds traces, so the headers rewritten at the stop state the calibration recorded.
TEST(WheelListStoredTraces, TheTriggersWheelStaysWhileAChannelHoldsTraces)
{
    struct Case {
        const char* what;
        int32_t traces;  // held by A/1
        int deleted;
        bool refused;
    };
    const Case cases[] = {
        {"the trigger's own wheel", 5, 1, true},
        {"a wheel before it", 5, 0, true},
        {"a wheel after it", 5, 2, false},
        {"no traces: the trigger follows the list", 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::MeasureController ctl(test::MeasureController::Options{false});
        CMeasParamSet& ps = ctl.state.m_measParams;
        ps.AddWheel(CWheel("w0", 400.0, 1));
        ps.AddWheel(CWheel("w1", 500.0, -1));
        ps.AddWheel(CWheel("w2", 600.0, 1));
        // The trigger names w1, calibration 500 and direction -1, which the header checks below
        // look for.
        ps.m_nTrigType = 1;
        ctl.UseChannels({{0, 0}});
        ctl.Param(0, 0).m_nSamples = 16;
        // Recording starts so the channel has a rad file whose headers are rewritten after the
        // delete.
        ASSERT_EQ(ctl.state.m_radarData.StartRecording(), 0);
        ctl.Channel(0, 0).m_nLastTrace = c.traces;
        RecordingNotifier notifier;
        notifier.ScriptAnswers({Answer::Yes});
        CWheelDlg dlg(ps, &notifier, [] { return std::optional<WheelCalibration>(); }, [&] {
            // The third gate field is true exactly when TriggerMayChange on the state is false.
            return WheelListGate{true, false, !TriggerMayChange(ctl.state)};
        });
        dlg.OnInitDialog();
        dlg.List()->setCurrentRow(c.deleted);
        dlg.OnDelete();
        EXPECT_EQ(ps.WheelCount(), c.refused ? 3 : 2);
        // A refusal raises IDS_PROFILE_OPEN in place of the delete question, so exactly one of
        // these two notices appears per case.
        EXPECT_EQ(notifier.CountId(IDS_PROFILE_OPEN), c.refused ? 1u : 0u);
        EXPECT_EQ(notifier.CountId(IDS_DELETE_ITEM_QUERY), c.refused ? 0u : 1u);
        ASSERT_EQ(ctl.state.m_radarData.WriteRadHeaders(), 0);
        const std::string rad = test::ReadFileBytes(ctl.Channel(0, 0).m_strRadPath);
        const bool recorded = c.traces > 0;
        // The header keeps w1's 500 and -1 when the delete was refused, or when the deleted wheel
        // came after the trigger.
        if (recorded || c.deleted > 1) {
            EXPECT_NE(rad.find("WHEEL CALIBRATION:500.000000\r\n"), std::string::npos) << rad;
            EXPECT_NE(rad.find("POSITIVE DIRECTION:-1\r\n"), std::string::npos) << rad;
        } else {
            // Nothing recorded yet: the trigger index stays, on the wheel that followed the deleted one.
            EXPECT_NE(rad.find("WHEEL CALIBRATION:600.000000\r\n"), std::string::npos) << rad;
        }
        // The rad files are closed before the controller goes out of scope.
        ctl.state.m_radarData.CloseAll();
    }
}

// Random New, Delete and No against a plain model of the presets and the trigger.
TEST_F(ListFixture, RandomNewAndDeleteMatchAModel)
{
    // The fixed seed repeats the same 40 rounds of 25 random steps on every run.
    std::mt19937 rng(1107);
    struct Preset {
        std::string name;
        // The id is unique within a round, so the model can tell which preset an index names after
        // shifts.
        int id;
    };
    for (int round = 0; round < 40; ++round) {
        while (params.WheelCount()) params.DeleteWheel(0);
        std::vector<Preset> model;
        int ids = 0;
        // Each round starts with 0 to 4 presets.
        for (int i = static_cast<int>(rng() % 5); i > 0; --i) {
            model.push_back({"p" + std::to_string(ids), ids});
            Add(model.back().name.c_str());
            ++ids;
        }
        // The trigger index, 0 to 5, may lie past the list, and trigId -1 then means there is no
        // wheel to follow.
        params.m_nTrigType = static_cast<uint8_t>(rng() % 6);
        int trigId = params.m_nTrigType < model.size() ? model[params.m_nTrigType].id : -1;
        auto dlg = Open();
        int selection = -1;
        for (int step = 0; step < 25; ++step) {
            // 0 is New, 1 selects a row, 2 deletes with Yes and 3 deletes with No.
            const unsigned op = rng() % 4;
            if (op == 0) {
                // Two New calls in three get a calibration, named after the next unused id.
                next = rng() % 3 ? std::optional<WheelCalibration>(WheelCalibration{"p" + std::to_string(ids), 10.0, 1})
                                 : std::nullopt;
                dlg->OnNew();
                if (next) {
                    model.push_back({next->name, ids++});
                    selection = static_cast<int>(model.size()) - 1;
                }
            } else if (op == 1) {
                // The row runs from -1, meaning no selection, to the last index.
                const int row = static_cast<int>(rng() % (model.size() + 1)) - 1;
                dlg->List()->setCurrentRow(row);
                selection = row;
            } else {
                const bool yes = op == 2;
                notifier.ScriptAnswers({yes ? Answer::Yes : Answer::No});
                // This is worked out before OnDelete and the erase, because both shift the
                // indices.
                const bool trigDeleted = selection >= 0 && static_cast<size_t>(selection) < model.size() &&
                                         model[static_cast<size_t>(selection)].id == trigId;
                dlg->OnDelete();
                if (yes && selection >= 0) {
                    model.erase(model.begin() + selection);
                    // Deleting the last row selects the new last one, and an emptied list leaves
                    // -1.
                    if (selection >= static_cast<int>(model.size())) selection = static_cast<int>(model.size()) - 1;
                    if (trigDeleted) trigId = -2;  // deleted: whatever comes next at its index
                }
            }
            ASSERT_EQ(params.WheelCount(), static_cast<int>(model.size()));
            for (size_t i = 0; i < model.size(); ++i)
                EXPECT_EQ(params.WheelAt(static_cast<int>(i))->m_strName, model[i].name);
            EXPECT_EQ(dlg->List()->count(), static_cast<int>(model.size()));
            EXPECT_EQ(dlg->List()->currentRow(), selection);
            // While the trigger's wheel survives, m_nTrigType must still name it after every
            // shift.
            if (trigId >= 0) {
                const CWheel* w = params.WheelAt(params.m_nTrigType);
                ASSERT_NE(w, nullptr);
                EXPECT_EQ(w->m_strName, "p" + std::to_string(trigId));
            }
            if (trigId == -2) {
                // Its index now names the next preset; from here on that is the trigger's wheel.
                trigId = params.m_nTrigType < model.size() ? model[params.m_nTrigType].id : -1;
            }
        }
    }
}

}  // namespace
}  // namespace gpr
