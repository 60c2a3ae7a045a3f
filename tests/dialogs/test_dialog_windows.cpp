// The thin windows over the models: what the controls show, and that a click reaches the model.
#include "sim_env.h"  // the simulator's headers before Qt's

namespace {
// Modules in slots A and C only (written before Qt's "slots" macro exists).
cusim::Config ModulesInAAndC() {
    cusim::Config cfg;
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

#include "dialogs/antenna_list_dlg.h"
#include "dialogs/cu_setup_dlg.h"
#include "dialogs/tag_interval_dlg.h"
#include "dialogs/info_dlg.h"
#include "dialogs/new_dialog.h"
#include "model/app_state.h"
#include "recording_notifier.h"

namespace gpr {
namespace {

using test::SimEnv;

// Runs the dialog; act runs once it is up and must end it.
template <class Dlg, class Act>
int RunWith(Dlg& dlg, Act act) {
    QTimer::singleShot(0, &dlg, [&] { act(); });
    return dlg.DoModal();
}

void Press(QDialog& dlg, QDialogButtonBox::StandardButton b) {
    dlg.findChild<QDialogButtonBox*>()->button(b)->click();
}

TEST(DialogWindows, NewDialogShowsTheUnitsSlotsAndAChoiceReachesTheState) {
    SimEnv env(ModulesInAAndC());
    ASSERT_TRUE(env.connected);
    env.ctl.UseChannels({{0, 0}});
    NewDialogModel model(env.ctl.state, {});
    CNewDialog dlg(nullptr, model);
    const int r = RunWith(dlg, [&] {
        auto* slot = dlg.findChild<QComboBox*>("combo1057");
        ASSERT_EQ(slot->count(), 2);
        EXPECT_EQ(slot->itemText(1), "C");
        EXPECT_EQ(dlg.findChild<QComboBox*>("combo1056")->currentText(), "Time");
        EXPECT_FALSE(dlg.findChild<QComboBox*>("combo1169")->isEnabled());
        EXPECT_TRUE(dlg.findChild<QCheckBox*>("check1087")->isChecked());
        dlg.findChild<QLineEdit*>("edit1006")->setText("typed");
        slot->setCurrentIndex(1);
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
    env.ctl.state.m_measParams.AddWheel(CWheel("W", 500.0, 1));
    env.ctl.state.m_measParams.m_nTrigType = 0;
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
    env.ctl.Channel(2, 1).m_nLastTrace = 0;
}

TEST(DialogWindows, NewDialogOnTheOneSlotUnitHidesTheSlotControls) {
    cusim::Config cfg;
    cfg.model = cusim::Model::T4R;
    SimEnv env(cfg);
    NewDialogModel model(env.ctl.state, {});
    CNewDialog dlg(nullptr, model);
    RunWith(dlg, [&] {
        EXPECT_FALSE(dlg.findChild<QComboBox*>("combo1057")->isVisible());
        EXPECT_FALSE(dlg.findChild<QComboBox*>("combo1170")->isVisible());
        EXPECT_FALSE(dlg.findChild<QCheckBox*>("check1087")->isVisible());
        bool t4r = false;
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
        QTest::keyClicks(op, QString(79, 'a'));
        QTest::sendKeyEvent(QTest::Click, op, Qt::Key_unknown, QString::fromUtf8("\xc3\xa9"), Qt::NoModifier);
        QTest::keyClicks(op, "bc");
        // The two-byte character would pass 80 bytes; "b" still fits, "c" does not.
        EXPECT_EQ(op->text(), QString(79, QChar(0x61)) + "b");
        QLineEdit* site = dlg.Edit(InfoModel::kSite);
        site->clear();
        QTest::keyClicks(site, QString(85, 's'));
        EXPECT_EQ(site->text(), QString(80, 's'));
        EXPECT_TRUE(dlg.findChild<QLineEdit*>("edit1013")->isReadOnly());
        Press(dlg, QDialogButtonBox::Ok);
    });
    const CMeasParamSet& p = env.ctl.state.m_measParams;
    EXPECT_EQ(std::string(env.ctl.state.m_radarData.Channel(p.CurSlot(), p.CurChannel()).m_szSite), std::string(80, 's'));
}

TEST(DialogWindows, TagIntervalRefusesAndStaysOpenThenAccepts) {
    RecordingNotifier notices;
    TagIntervalModel model(10, 10, &notices);
    DorviDlg dlg(nullptr, model);
    const int r = RunWith(dlg, [&] {
        auto* edit = dlg.findChild<QLineEdit*>("edit1155");
        EXPECT_FALSE(dlg.findChild<QLineEdit*>("edit1159")->isVisible());
        edit->setText("1");
        Press(dlg, QDialogButtonBox::Ok);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(notices.Count(), 1u);
        edit->setText("65535");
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
        QTest::keyClicks(edit, "-1x2");
        EXPECT_EQ(edit->text(), "12");
        Press(dlg, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(r, QDialog::Accepted);
    EXPECT_EQ(env.ctl.state.m_measParams.m_nEthCorr, 12);
}

TEST(DialogWindows, AntennaListHidesAddAndHandsBackTheSelection) {
    CMeasParamSet params(CMeasParamSet::NoFiles{});
    params.AddPreset(CMeasParam());
    AntennaListModel model(params, nullptr);
    CAntennaDlg dlg(nullptr, model);
    const int r = RunWith(dlg, [&] {
        EXPECT_FALSE(dlg.findChild<QPushButton*>("button1150")->isVisible());
        auto* list = dlg.findChild<QListWidget*>("list1008");
        ASSERT_EQ(list->count(), params.PresetCount());
        list->setCurrentRow(list->count() - 1);
        for (QPushButton* b : dlg.findChildren<QPushButton*>())
            if (b->text() == "OK") b->click();
    });
    EXPECT_EQ(r, QDialog::Accepted);
    EXPECT_EQ(model.m_nSelected, params.PresetCount() - 1);
}

}  // namespace
}  // namespace gpr
