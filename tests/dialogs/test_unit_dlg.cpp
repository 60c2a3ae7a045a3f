// Scales settings: the unit switch stores at once, OK stores every field or none, and the odd stored units.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>

#include "dialogs/unit_dlg.h"
#include "display/scales.h"
#include "model/app_state.h"
#include "recording_notifier.h"
#include "temp_dir.h"
#include "test_app_state.h"

namespace gpr {
namespace {

// The fixture points XDG_CONFIG_HOME inside a temp dir and builds the state there. Each test
// starts in metres with velocity 100 and scale 1, with the recording notifier installed globally.
struct UnitDlgTest : ::testing::Test {
    test::TempDir dir;
    test::ScopedEnv config{"XDG_CONFIG_HOME", dir.Path() + "/config"};
    std::unique_ptr<CAppState> app;
    RecordingNotifier notifier;
    // The previous notifier is captured at construction so that TearDown can put it back.
    Notifier* before = GetNotifier();
    void SetUp() override {
        app = test::MakeTestAppState(dir);
        app->m_measParams.m_strUnits = "M";
        app->m_fVelocity = 100.0f;
        app->m_nScale = 1;
        SetNotifier(&notifier);
    }
    void TearDown() override { SetNotifier(before); }
    // Returns the parameter of the current slot and channel, the one whose time zero the dialog
    // edits.
    CMeasParam& Current() {
        CMeasParamSet& p = app->m_measParams;
        return p.m_param[p.m_nCurSlot][p.m_nCurChannel];
    }
};

TEST_F(UnitDlgTest, FeetClickStoresAtOnceAndOkKeepsTheVelocityInMetres) {
    CUnitDlg dlg(*app);
    EXPECT_EQ(dlg.UnitGroup()->checkedId(), 0);
    EXPECT_EQ(dlg.VelocityEdit()->text(), "100");
    dlg.VelocityEdit()->setText("90");
    // The feet click stores "F" at once and refills the velocity from the stored 100 m/µs: 100 /
    // 0.3048 ≈ 328.084. OK converts the shown value back, so the stored velocity stays near 100.
    dlg.OnUnitClicked(1);
    EXPECT_EQ(app->m_measParams.m_strUnits, "F");
    EXPECT_EQ(dlg.VelocityEdit()->text(), "328.084");  // the typed 90 gave way to the stored velocity
    EXPECT_EQ(dlg.VelocityUnit()->text().toStdString(), "feet/\xC2\xB5s");
    ASSERT_TRUE(dlg.OnOK());
    EXPECT_NEAR(app->m_fVelocity, 100.0f, 1e-3);
    EXPECT_EQ(app->m_measParams.m_strUnits, "F");
}

TEST_F(UnitDlgTest, CancelKeepsAClickedUnit) {
    CUnitDlg dlg(*app);
    dlg.OnUnitClicked(2);
    // reject does not undo the click. It already stored "I", and the velocity was never touched.
    dlg.reject();
    EXPECT_EQ(app->m_measParams.m_strUnits, "I");
    EXPECT_FLOAT_EQ(app->m_fVelocity, 100.0f);
}

TEST_F(UnitDlgTest, UnknownStoredUnitsSelectNoRadioAndOkLeavesThem) {
    // The units are matched case by case, so lower-case "f" is as unknown as an empty or long
    // text.
    for (const char* units : {"", "f", "Xyz"}) {
        app->m_measParams.m_strUnits = units;
        CUnitDlg dlg(*app);
        EXPECT_EQ(dlg.UnitGroup()->checkedId(), -1) << units;
        ASSERT_TRUE(dlg.OnOK());
        EXPECT_EQ(app->m_measParams.m_strUnits, units);
    }
}

TEST_F(UnitDlgTest, FieldsStoreTheirValuesOrNothing) {
    struct Case {
        const char* firstArrival;
        const char* velocity;
        bool ok;
        int16_t timeZero;
        // 70000 minus 65536 gives 4464. 99999999999999 is clamped to INT_MAX, whose low 16 bits
        // are all ones, so it comes out as -1 as int16_t.
        float metresPerMicro;
    } cases[] = {
        {"70000", "100", true, 4464, 100.0f},           // low 16 bits
        {"  -12 ", "-5", true, -12, -5.0f},             // negatives as typed
        {"0", "0", true, 0, 0.0f},
        {"99999999999999", "1", true, -1, 1.0f},         // clamped to 32 bits, then cut to 16
        {"12x", "7", false, 30, 100.0f},
        {"", "7", false, 30, 100.0f},
        {"5", "nan", false, 30, 100.0f},
        {"5", "inf", false, 30, 100.0f},
        {"5", "0x10", false, 30, 100.0f},
        {"5", "  ", false, 30, 100.0f},
    };
    for (const auto& c : cases) {
        Current().m_nTimeZero = 30;
        app->m_fVelocity = 100.0f;
        app->m_nScale = 1;
        notifier.Clear();
        CUnitDlg dlg(*app);
        // The depth button leads OK to store scale 0, so a scale still at 1 shows that nothing was
        // stored.
        dlg.ScaleGroup()->button(1)->setChecked(true);  // depth
        dlg.FirstArrivalEdit()->setText(c.firstArrival);
        dlg.VelocityEdit()->setText(c.velocity);
        EXPECT_EQ(dlg.OnOK(), c.ok) << c.firstArrival << " " << c.velocity;
        EXPECT_EQ(Current().m_nTimeZero, c.timeZero) << c.firstArrival;
        EXPECT_FLOAT_EQ(app->m_fVelocity, c.metresPerMicro) << c.velocity;
        // A failed field stores nothing, the scale read before it included.
        EXPECT_EQ(app->m_nScale, c.ok ? 0 : 1) << c.firstArrival;
        EXPECT_EQ(notifier.Count(), c.ok ? 0u : 1u) << c.firstArrival << " " << c.velocity;
    }
}

TEST_F(UnitDlgTest, DepthInFeetTitlesTheAxis) {
    CUnitDlg dlg(*app);
    dlg.OnUnitClicked(1);
    dlg.ScaleGroup()->button(1)->setChecked(true);
    ASSERT_TRUE(dlg.OnOK());
    EXPECT_EQ(app->m_nScale, 0);
    // With depth chosen and feet stored, the axis title takes the unit name from the stored units.
    EXPECT_EQ(VerticalAxisTitle(app->m_nScale != 0, app->m_measParams.UnitName()), "Depth [feet]");
}

}  // namespace
}  // namespace gpr
