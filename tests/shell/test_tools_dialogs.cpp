// The Tools dialogs from the frame: each opens under its rule through the application's runner, and a
// calibration made there becomes a preset that the list shows and the settings file keeps.
#include "sim_app_fixture.h"  // first: the simulator's headers come before Qt's

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "dialogs/gps_dlg.h"
#include "dialogs/new_wheel.h"
#include "dialogs/wheel_dlg.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"

using namespace gpr;
using gpr::test::AppFixture;

namespace {

// Copies each row's text in display order, so a test can compare a whole list in one expectation
// after the dialog's own code has filled it.
std::vector<std::string> Rows(const QListWidget* list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    return out;
}

}  // namespace

TEST_F(AppFixture, ToolsDialogsOpenUnderTheirRulesWithoutAUnit)
{
    int gps = 0, lists = 0, calibrations = 0;
    std::vector<std::string> ports;
    // Two serial devices stand in for the system's list; the GPS dialog builds its port combo from
    // them, which is what the expected combo below is traced from.
    app->m_listSerialDevices = [] {
        return std::vector<SerialDevice>{{"ttyS1", "/dev/ttyS1", 1}, {"ttyUSB0", "/dev/ttyUSB0", -1}};
    };
    // Each answer records what it saw and then cancels, so no Tools dialog changes any setting;
    // the counters show whether a command reached the runner at all.
    dialogs.AnswerDialog<CGPSDlg>(DialogId::GpsSetup, [&](CGPSDlg& d) {
        ++gps;
        for (int i = 0; i < d.PortCombo()->count(); ++i) ports.push_back(d.PortCombo()->itemText(i).toStdString());
        d.reject();
        return d.result();
    });
    dialogs.AnswerDialog<CNewWheel>(DialogId::WheelCalibration, [&](CNewWheel& d) {
        ++calibrations;
        d.reject();
        return d.result();
    });
    bool newEnabled = true, deleteEnabled = false;
    dialogs.AnswerDialog<CWheelDlg>(DialogId::WheelList, [&](CWheelDlg& d) {
        ++lists;
        newEnabled = d.NewButton()->isEnabled();
        deleteEnabled = d.DeleteButton()->isEnabled();
        d.reject();
        return d.result();
    });
    // Menus are refreshed before their state is read: with no unit attached, GPS setup and the
    // wheel list stay enabled while calibration is greyed.
    Ui().UpdateMenus();
    EXPECT_TRUE(Ui().FindMenuAction(ID_TOOLS_GPS_SETUP)->isEnabled());
    EXPECT_TRUE(Ui().FindMenuAction(ID_TOOLS_EDIT_WHEEL_LIST)->isEnabled());
    EXPECT_FALSE(Ui().FindMenuAction(ID_TOOLS_NEW_WHEEL_CALIBRATION)->isEnabled());

    EXPECT_TRUE(app->Router().Dispatch(ID_TOOLS_GPS_SETUP));
    EXPECT_EQ(gps, 1);
    // The device numbered 1 is listed as COM2 and the one numbered -1 under its path, in the order
    // the devices were given.
    EXPECT_EQ(ports, (std::vector<std::string>{"COM2", "/dev/ttyUSB0"}));
    EXPECT_FALSE(app->GpsPort().IsOpen());  // off before, off after Cancel

    EXPECT_TRUE(app->Router().Dispatch(ID_TOOLS_EDIT_WHEEL_LIST));
    EXPECT_EQ(lists, 1);
    EXPECT_FALSE(newEnabled);  // no unit to count the wheel
    EXPECT_TRUE(deleteEnabled);

    // A disabled command is refused by the router, so Dispatch returns false and the calibration
    // answer never runs.
    EXPECT_FALSE(app->Router().Dispatch(ID_TOOLS_NEW_WHEEL_CALIBRATION));
    EXPECT_EQ(calibrations, 0);
}

#ifdef GPR_HAVE_CUSIM
using gpr::test::SimFixture;

TEST_F(SimFixture, NewWheelCalibrationFromTheFrameMakesAPresetThatIsListedAndSaved)
{
    // Attaching and starting the simulated unit turns the unit flag on, and only then does the
    // calibration command become enabled.
    Attach();
    auto s = MakeSetup();
    s.pollIntervalMs = 60000;
    ASSERT_TRUE(Start(s));
    ASSERT_TRUE(app->AppState().pisOn);
    Ui().UpdateMenus();
    EXPECT_TRUE(Ui().FindMenuAction(ID_TOOLS_NEW_WHEEL_CALIBRATION)->isEnabled());

    // Slot A is picked, the start begins counting, the simulator rolls 4427 counts backwards and
    // one timer tick reads them before accept keeps the result.
    dialogs.AnswerDialog<CNewWheel>(DialogId::WheelCalibration, [&](CNewWheel& d) {
        d.SourceCombo()->setCurrentIndex(1);  // slot A
        d.NameEdit()->setText("Cart");
        d.DistanceEdit()->setText("10");
        d.OnStartCalibration();
        sim->unit->RollWheel(-4427);
        d.OnTimer();
        d.accept();
        return d.result();
    });
    ASSERT_TRUE(app->Router().Dispatch(ID_TOOLS_NEW_WHEEL_CALIBRATION));
    // The calibration is counts per unit of distance: 4427 counts over 10 gives 442.7, and the
    // backward roll gives direction -1. After the dialog closes, slot A's wheel input is off
    // again.
    const CMeasParamSet& p = app->AppState().m_measParams;
    ASSERT_EQ(p.WheelCount(), 1);
    EXPECT_EQ(p.WheelAt(0)->m_strName, "Cart");
    EXPECT_DOUBLE_EQ(p.WheelAt(0)->m_dCalibration, 442.7);
    EXPECT_EQ(p.WheelAt(0)->m_nDirection, -1);
    EXPECT_FALSE(sim->unit->Unit().wheelInputOn[0]);

    // "&New" in the list runs the same calibration through the same runner.
    std::vector<std::string> rows;
    // The CNewWheel answer registered above is still in place, so OnNew repeats the same roll and
    // adds a second preset of the same name; the list is read before accept.
    dialogs.AnswerDialog<CWheelDlg>(DialogId::WheelList, [&](CWheelDlg& d) {
        EXPECT_TRUE(d.NewButton()->isEnabled());
        d.OnNew();
        rows = Rows(d.List());
        d.accept();
        return d.result();
    });
    ASSERT_TRUE(app->Router().Dispatch(ID_TOOLS_EDIT_WHEEL_LIST));
    // Each row shows the name, the sign of the direction and the calibration to two decimals, so
    // both presets read alike.
    EXPECT_EQ(rows, (std::vector<std::string>{"Cart (- 442.70)", "Cart (- 442.70)"}));

    // ExitInstance returns 0 and writes the presets file, which is then read back from the test
    // folder's appdata.
    EXPECT_EQ(app->ExitInstance(), 0);
    const std::string saved = gpr::test::ReadFileBytes(dir.Path() + "/appdata/wheel_presets");
    EXPECT_NE(saved.find("WHEEL NAME:Cart"), std::string::npos) << saved;
    app.reset();
}

// The wheel list's gate is the program's own: after a short recording with a wheel, the list's Delete of the
// trigger's wheel, through the Tools command, is refused while the channel holds its traces.
TEST_F(SimFixture, TheWheelListKeepsTheRecordedWheelThroughTheProgramsOwnDelete)
{
    auto s = RealTimeSetup(dir.Path() + "/data", {{0, 0}}, 64, 0.01);
    // The wrapped loader runs the setup's own first, then adds wheels w0 and w1 and switches to
    // trigger type 1 with a 0.01 distance interval on slot 0 channel 0.
    s.loadSettings = [inner = s.loadSettings](CAppState& st) {
        inner(st);
        CMeasParamSet& p = st.m_measParams;
        p.AddWheel(CWheel("w0", 400.0, 1));
        p.AddWheel(CWheel("w1", 1000.0, 1));
        p.m_nTrigType = 1;
        p.m_param[0][0].m_dDistInterval = 0.01;
    };
    ASSERT_TRUE(Start(s));
    ASSERT_TRUE(app->AppState().pisOn);
    // The last trace index is read under the trace-data lock, because it changes while the
    // recording runs.
    const auto traces = [&] {
        ScopedLock lk(app->AppState().m_pLockTraceData);
        return app->AppState().m_radarData.Channel(0, 0).m_nLastTrace;
    };
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_START));
    ASSERT_TRUE(PumpUntil([&] { return traces() >= 5; }, gpr::test::kPumpBoundMs));
    ASSERT_TRUE(app->Router().Dispatch(ID_MEASURE_STOP));
    ASSERT_GT(traces(), 0);
    boxes.clear();
    int deletes = 0;
    dialogs.AnswerDialog<CWheelDlg>(DialogId::WheelList, [&](CWheelDlg& d) {
        d.List()->setCurrentRow(1);  // the trigger's wheel
        // Delete is pressed only if the list leaves it enabled; a count of 1 shows that the button
        // was offered, so the refusal comes from OnDelete itself.
        if (d.DeleteButton()->isEnabled()) {
            ++deletes;
            d.OnDelete();
        }
        d.accept();
        return d.result();
    });
    ASSERT_TRUE(app->Router().Dispatch(ID_TOOLS_EDIT_WHEEL_LIST));
    const CMeasParamSet& p = app->AppState().m_measParams;
    EXPECT_EQ(p.WheelCount(), 2);
    EXPECT_EQ(p.m_nTrigType, 1);
    // Refused with its reason, not asked.
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), IDS_PROFILE_OPEN), 1);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), IDS_DELETE_ITEM_QUERY), 0);
}
#endif
