// The thin windows over the models: what the controls show, and that a click reaches the model.
#include "sim_env.h"  // the simulator's headers before Qt's

namespace {
// Modules in slots A and C only (written before Qt's "slots" macro exists).
cusim::Config ModulesInAAndC() {
    cusim::Config cfg;
    // Every slot is first reset to a default SlotConfig, so only slots 0 and 2 end up with coaxial
    // modules.
    for (auto& s : cfg.slots) s = cusim::SlotConfig{};
    cfg.slots[0].module = cusim::ModuleKind::Coaxial;
    cfg.slots[2].module = cusim::ModuleKind::Coaxial;
    return cfg;
}
}  // namespace

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "dialogs/antenna_list_dlg.h"
#include "dialogs/cu_setup_dlg.h"
#include "dialogs/tag_interval_dlg.h"
#include "dialogs/info_dlg.h"
#include "dialogs/new_dialog.h"
#include "dialogs/new_wheel.h"
#include "dialogs/param_dlg.h"
#include "dialogs/unit_dlg.h"
#include "display/field_exchange.h"
#include "model/app_state.h"
#include "recording_notifier.h"
#include "temp_dir.h"

namespace gpr {
namespace {

using test::SimEnv;

// Runs the dialog; act runs once it is up and must end it.
template <class Dlg, class Act>
int RunWith(Dlg& dlg, Act act) {
    // A zero-delay timer fires once DoModal's event loop runs, so act sees the shown dialog; if
    // act does not close it, DoModal never returns. Capturing by reference holds because act lives
    // until DoModal returns.
    QTimer::singleShot(0, &dlg, [&] { act(); });
    return dlg.DoModal();
}

void Press(QDialog& dlg, QDialogButtonBox::StandardButton b) {
    // Clicks the button box's own button, so the dialog's accept or reject handling runs as it
    // would for the operator.
    dlg.findChild<QDialogButtonBox*>()->button(b)->click();
}

TEST(DialogWindows, NewDialogShowsTheUnitsSlotsAndAChoiceReachesTheState) {
    SimEnv env(ModulesInAAndC());
    ASSERT_TRUE(env.connected);
    // Only A's first channel is in use.
    env.ctl.UseChannels({{0, 0}});
    NewDialogModel model(env.ctl.state, {});
    CNewDialog dlg(nullptr, model);
    const int r = RunWith(dlg, [&] {
        auto* slot = dlg.findChild<QComboBox*>("combo1057");
        // The slot list holds only slots with a module: A and C.
        ASSERT_EQ(slot->count(), 2);
        EXPECT_EQ(slot->itemText(1), "C");
        EXPECT_EQ(dlg.findChild<QComboBox*>("combo1056")->currentText(), "Time");
        EXPECT_FALSE(dlg.findChild<QComboBox*>("combo1169")->isEnabled());
        // A Internal is in use, so its box starts checked.
        EXPECT_TRUE(dlg.findChild<QCheckBox*>("check1087")->isChecked());
        dlg.findChild<QLineEdit*>("edit1006")->setText("typed");
        slot->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt sends only on the operator's choice,
        // so the signal is emitted by hand to reach the model.
        emit slot->activated(1);
        EXPECT_FALSE(dlg.findChild<QCheckBox*>("check1087")->isChecked());  // C Internal is not used
        EXPECT_EQ(dlg.findChild<QLineEdit*>("edit1006")->text(), "typed");  // kept through the step
        Press(dlg, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(r, QDialog::Accepted);
    EXPECT_EQ(env.ctl.state.m_strDefaultFileName, "typed");
    EXPECT_EQ(env.ctl.state.m_measParams.CurSlot(), 0);  // OK: the first used channel, A Internal
}

TEST(DialogWindows, NewDialogOffersTheTriggerOnlyWhileNoChannelHoldsTraces) {
    SimEnv env(ModulesInAAndC());
    ASSERT_TRUE(env.connected);
    env.ctl.UseChannels({{0, 0}});
    // A wheel and trigger type 0 make the dialog show "Wheel".
    env.ctl.state.m_measParams.AddWheel(CWheel("W", 500.0, 1));
    env.ctl.state.m_measParams.m_nTrigType = 0;
    // With 0 traces on another channel the trigger controls are enabled; with 3 they are all
    // disabled, though "Wheel" stays shown.
    for (int traces : {0, 3}) {
        env.ctl.Channel(2, 1).m_nLastTrace = traces;  // C External, not the shown channel
        NewDialogModel model(env.ctl.state, {});
        CNewDialog dlg(nullptr, model);
        RunWith(dlg, [&] {
            SCOPED_TRACE(traces);
            for (const char* name : {"combo1056", "combo1169", "combo1170"})
                EXPECT_EQ(dlg.findChild<QComboBox*>(name)->isEnabled(), traces == 0) << name;
            EXPECT_EQ(dlg.findChild<QCheckBox*>("check1138")->isEnabled(), traces == 0);
            EXPECT_EQ(dlg.findChild<QComboBox*>("combo1056")->currentText(), "Wheel");
            Press(dlg, QDialogButtonBox::Cancel);
        });
    }
    // Restores the count, leaving the state as it was before the loop.
    env.ctl.Channel(2, 1).m_nLastTrace = 0;
}

TEST(DialogWindows, NewDialogOnTheOneSlotUnitHidesTheSlotControls) {
    cusim::Config cfg;
    // A unit model with one slot.
    cfg.model = cusim::Model::T4R;
    SimEnv env(cfg);
    NewDialogModel model(env.ctl.state, {});
    CNewDialog dlg(nullptr, model);
    RunWith(dlg, [&] {
        EXPECT_FALSE(dlg.findChild<QComboBox*>("combo1057")->isVisible());
        EXPECT_FALSE(dlg.findChild<QComboBox*>("combo1170")->isVisible());
        EXPECT_FALSE(dlg.findChild<QCheckBox*>("check1087")->isVisible());
        bool t4r = false;
        // The model's name must be on a visible label.
        for (QLabel* l : dlg.findChildren<QLabel*>()) t4r = t4r || (l->text() == "T4R" && l->isVisible());
        EXPECT_TRUE(t4r);
        Press(dlg, QDialogButtonBox::Cancel);
    });
}

TEST(DialogWindows, InfoTextsStopAtEightyBytesOfWholeCharacters) {
    SimEnv env;
    InfoModel model(env.ctl.state, nullptr);
    CInfoDlg dlg(nullptr, model);
    RunWith(dlg, [&] {
        QLineEdit* op = dlg.Edit(InfoModel::kOperator);
        op->clear();
        // 79 single-byte characters leave room for one more byte.
        QTest::keyClicks(op, QString(79, 'a'));
        // The é is sent as one key event carrying its two-byte UTF-8 text.
        QTest::sendKeyEvent(QTest::Click, op, Qt::Key_unknown, QString::fromUtf8("\xc3\xa9"), Qt::NoModifier);
        QTest::keyClicks(op, "bc");
        // The two-byte character would pass 80 bytes; "b" still fits, "c" does not.
        EXPECT_EQ(op->text(), QString(79, QChar(0x61)) + "b");
        QLineEdit* site = dlg.Edit(InfoModel::kSite);
        site->clear();
        // 85 characters typed, 80 kept.
        QTest::keyClicks(site, QString(85, 's'));
        EXPECT_EQ(site->text(), QString(80, 's'));
        EXPECT_TRUE(dlg.findChild<QLineEdit*>("edit1013")->isReadOnly());
        Press(dlg, QDialogButtonBox::Ok);
    });
    const CMeasParamSet& p = env.ctl.state.m_measParams;
    // OK copies the site into the current channel's m_szSite, all 80 characters.
    EXPECT_EQ(std::string(env.ctl.state.m_radarData.Channel(p.CurSlot(), p.CurChannel()).m_szSite), std::string(80, 's'));
}

TEST(DialogWindows, TagIntervalRefusesAndStaysOpenThenAccepts) {
    RecordingNotifier notices;
    // The recording notifier lets the refusal be counted.
    TagIntervalModel model(10, 10, &notices);
    DorviDlg dlg(nullptr, model);
    const int r = RunWith(dlg, [&] {
        auto* edit = dlg.findChild<QLineEdit*>("edit1155");
        EXPECT_FALSE(dlg.findChild<QLineEdit*>("edit1159")->isVisible());
        edit->setText("1");
        // "1" is refused: one notice, and the dialog stays visible.
        Press(dlg, QDialogButtonBox::Ok);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(notices.Count(), 1u);
        edit->setText("65535");
        // 65535 is taken; the dialog closes and the model holds it.
        Press(dlg, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(r, QDialog::Accepted);
    EXPECT_EQ(model.m_nTagInterval, 65535);
}

TEST(DialogWindows, HardwareSetupOffsetTakesDigitsOnly) {
    SimEnv env;
    CuSetupModel model(env.ctl.state, 0, {"sim0"}, nullptr);
    CCUSetup dlg(nullptr, model);
    const int r = RunWith(dlg, [&] {
        EXPECT_EQ(dlg.findChild<QLabel*>("static1171")->text(), "Zarvo - 0X571");
        auto* edit = dlg.findChild<QLineEdit*>("edit1207");
        edit->clear();
        // The field takes digits only: "-" and "x" are dropped, leaving "12".
        QTest::keyClicks(edit, "-1x2");
        EXPECT_EQ(edit->text(), "12");
        Press(dlg, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(r, QDialog::Accepted);
    // OK stores the offset as m_nEthCorr.
    EXPECT_EQ(env.ctl.state.m_measParams.m_nEthCorr, 12);
}

TEST(DialogWindows, AntennaListHidesAddAndHandsBackTheSelection) {
    CMeasParamSet params(CMeasParamSet::NoFiles{});
    params.AddPreset(CMeasParam());
    AntennaListModel model(params, nullptr);
    CAntennaDlg dlg(nullptr, model);
    const int r = RunWith(dlg, [&] {
        // The add button is hidden in this use.
        EXPECT_FALSE(dlg.findChild<QPushButton*>("button1150")->isVisible());
        auto* list = dlg.findChild<QListWidget*>("list1008");
        ASSERT_EQ(list->count(), params.PresetCount());
        // The last row is selected; its index comes back through the model.
        list->setCurrentRow(list->count() - 1);
        // OK is found by its text among all push buttons, not through a button box.
        for (QPushButton* b : dlg.findChildren<QPushButton*>())
            if (b->text() == "OK") b->click();
    });
    EXPECT_EQ(r, QDialog::Accepted);
    EXPECT_EQ(model.m_nSelected, params.PresetCount() - 1);
}

// Enter in a number field that fails its check shows the field's message once and keeps the dialog open,
// the focus on the field: in every dialog that checks fields, the settings dialog's committed fields among them.
TEST(DialogWindows, EnterInAFieldThatFailsItsCheckKeepsTheDialogOpenWithTheFocusOnIt) {
    SimEnv env;
    ASSERT_TRUE(env.connected);
    test::TempDir home;
    // Any configuration the dialogs write goes under the temporary home, since Qt takes per-user
    // settings from XDG_CONFIG_HOME on Linux.
    test::ScopedEnv config{"XDG_CONFIG_HOME", home.Path() + "/config"};
    RecordingNotifier& notices = env.ctl.notices;
    // The global notifier is swapped for the recorder and restored at the end.
    Notifier* globalBefore = GetNotifier();
    SetNotifier(&notices);  // the scales dialog's boxes
    using Act = std::function<void(QDialog&)>;
    using Find = std::function<QLineEdit*(QDialog&)>;
    auto named = [](const char* name) -> Find { return [name](QDialog& d) { return d.findChild<QLineEdit*>(name); }; };
    // Builds a finder from a CParamDlg accessor; the cast holds only for rows whose runner builds
    // a CParamDlg.
    auto param = [](QLineEdit* (CParamDlg::*field)() const) -> Find {
        return [field](QDialog& d) { return (static_cast<CParamDlg&>(d).*field)(); };
    };
    // The settings dialog runs through exec, with the same zero-delay timer as RunWith.
    auto runParam = [&](const Act& act) {
        CParamDlg d(nullptr, env.ctl.app);
        QTimer::singleShot(0, &d, [&] { act(d); });
        return d.exec();
    };
    // name labels failures, field finds the edit in the running dialog, message is the expected
    // notice text, and run builds the dialog, runs act inside it and returns its result.
    struct Row {
        const char* name;
        Find field;
        const char* message;
        std::function<int(const Act&)> run;
    };
    const Row rows[] = {
        {"settings: samples", param(&CParamDlg::samplesEdit), kEnterInteger, runParam},
        {"settings: stacks", param(&CParamDlg::stacksEdit), kEnterInteger, runParam},
        {"settings: separation", param(&CParamDlg::separationEdit), kEnterNumber, runParam},
        {"tag interval", named("edit1155"), kEnterInteger,
         [&](const Act& act) {
             // Each run builds a fresh model and dialog.
             TagIntervalModel m(10, 10, &notices);
             DorviDlg d(nullptr, m);
             return RunWith(d, [&] { act(d); });
         }},
        {"hardware set-up", named("edit1207"), kEnterInteger,
         [&](const Act& act) {
             CuSetupModel m(env.ctl.state, 0, {"sim0"}, &notices);
             CCUSetup d(nullptr, m);
             return RunWith(d, [&] { act(d); });
         }},
        {"measurement information", named("edit1027"), kEnterNumber,
         [&](const Act& act) {
             InfoModel m(env.ctl.state, &notices);
             CInfoDlg d(nullptr, m);
             return RunWith(d, [&] { act(d); });
         }},
        {"wheel calibration", named("edit1017"), kEnterNumber,
         [&](const Act& act) {
             CNewWheel d(env.ctl.state, &notices);
             return RunWith(d, [&] { act(d); });
         }},
        {"scales: first arrival", named("edit1033"), kEnterInteger,
         [&](const Act& act) {
             // CUnitDlg takes no notifier, so its messages reach the global one set above.
             CUnitDlg d(env.ctl.state);
             return RunWith(d, [&] { act(d); });
         }},
        {"scales: velocity", named("edit1060"), kEnterNumber,
         [&](const Act& act) {
             CUnitDlg d(env.ctl.state);
             return RunWith(d, [&] { act(d); });
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Counted before each row, so each must add exactly one notice.
        const size_t before = notices.Count();
        const int result = row.run([&](QDialog& d) {
            QLineEdit* field = row.field(d);
            ASSERT_NE(field, nullptr);
            // The window must be active for setFocus to give the field keyboard focus.
            d.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
            field->setFocus();
            ASSERT_TRUE(field->hasFocus());
            // Emptied as the operator would, then Enter.
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClick(field, Qt::Key_Return);
            // Enter on the emptied field must leave the dialog open, the focus on the field, and
            // one notice with the field's message.
            EXPECT_TRUE(d.isVisible());
            EXPECT_TRUE(field->hasFocus());
            ASSERT_EQ(notices.Count(), before + 1);
            EXPECT_EQ(notices.Notices().back().text, row.message);
            // reject ends the run; the Rejected result shows that Enter had not accepted.
            d.reject();
        });
        EXPECT_EQ(result, QDialog::Rejected);
    }
    // Puts back the notifier that was global before the test.
    SetNotifier(globalBefore);
}

}  // namespace
}  // namespace gpr
