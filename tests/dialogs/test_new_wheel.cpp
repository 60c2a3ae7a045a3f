// The wheel calibration dialog against the simulated unit: the wheel stands still unless the test rolls it.
#include "sim_env.h"  // first: the simulator's headers come before Qt's

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <random>

#include "acquisition/link/driver.h"
#include "dialogs/new_wheel.h"
#include "recording_notifier.h"

namespace gpr {
namespace {

// Drives the wheel calibration dialog, CNewWheel, against a simulated unit whose wheel stands
// still, so ticks arrive only when a test calls RollWheel. WheelFixture connects the unit, exposes
// the measurement parameters and reads the unit's command log as (number, par0, par1, par2) rows.
// It also counts wheel-input-off commands (22 with parameter 0) per source. Tests open the dialog
// with OnInitDialog, pick a source and a distance, start counting, roll the wheel and call OnTimer
// as the 300 ms timer would. They then check the shown ticks and calibration, the commands sent,
// and what accept, reject and Result give.
cusim::Config StillWheel()
{
    cusim::Config cfg;
    cfg.wheelSpeed = 0.0;
    return cfg;
}

struct WheelFixture : ::testing::Test {
    test::SimEnv env{StillWheel()};
    RecordingNotifier notifier;

    // Every test needs the link up; a failed connection stops the test before its body runs.
    void SetUp() override { ASSERT_TRUE(env.connected); }
    CMeasParamSet& Params() { return env.ctl.state.m_measParams; }
    // Commands from the unit's log, as (number, par0, par1, par2).
    std::vector<std::array<uint32_t, 4>> Commands() {
        std::vector<std::array<uint32_t, 4>> out;
        // Copies out only the command number and its three parameters, so tests can compare whole
        // rows with ==.
        for (const auto& c : env.unit->Commands()) out.push_back({c.cmd, c.par0, c.par1, c.par2});
        return out;
    }
    // Wheel-input-off commands (22 with 0) for a source.
    int InputOffs(uint32_t src) {
        int n = 0;
        // A row counts when its number is 22, par0 is the source and par1 is 0.
        for (const auto& c : Commands()) n += c[0] == 22 && c[1] == src && c[2] == 0;
        return n;
    }
};

using Cmd = std::array<uint32_t, 4>;

TEST_F(WheelFixture, StartProgramsTheChosenInputThenEveryTickReadsIt)
{
    struct Case {
        int item;
        const char* text;
        uint32_t src;
    };
    // Combo item 0 is the master wheel, source 16; item i from 1 to 8 is a slot letter with input
    // i - 1, so item 3, slot C, is input 2.
    for (const Case& c : {Case{3, "Slot C wheel", 2}, Case{0, "Master wheel", 16}}) {
        SCOPED_TRACE(c.text);
        CNewWheel dlg(env.ctl.state, &notifier);
        dlg.OnInitDialog();
        ASSERT_EQ(dlg.SourceCombo()->count(), 9);
        EXPECT_EQ(dlg.SourceCombo()->itemText(8).toStdString(), "Slot H wheel");
        dlg.SourceCombo()->setCurrentIndex(c.item);
        EXPECT_EQ(dlg.SourceCombo()->currentText().toStdString(), c.text);
        // The log is cleared just before Start, so the expected list holds only the start commands
        // and the reads.
        env.unit->ClearLogs();
        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
        EXPECT_TRUE(dlg.Timer().isActive());
        EXPECT_EQ(dlg.Timer().interval(), 300);
        EXPECT_FALSE(dlg.SourceCombo()->isEnabled());
        EXPECT_FALSE(dlg.DistanceEdit()->isEnabled());
        EXPECT_FALSE(dlg.StartButton()->isEnabled());
        dlg.OnTimer();
        dlg.OnTimer();
        // Start sends commands 5, 22 (input on, parameter 1) and 9 for the chosen source, each
        // OnTimer sends one command 58 for it, and nothing else reaches the unit.
        EXPECT_EQ(Commands(), (std::vector<Cmd>{{5, 0xFFFF, 87, c.src}, {22, c.src, 1, 0}, {9, c.src, 1, 0},
                                                {58, c.src, 0, 0}, {58, c.src, 0, 0}}));
        dlg.reject();
    }
}

TEST_F(WheelFixture, TicksOverDistanceInEachUnit)
{
    struct Case {
        const char* units;
        const char* label;
        const char* calibration;
    };
    // The distance is typed in the display unit and the calibration shown in ticks per metre: 10 m
    // gives 1000 / 10 = 100.00, 10 ft = 3.048 m gives 328.08, and 10 in = 0.254 m gives 3937.01.
    for (const Case& c : {Case{"M", "meters", "100.00"}, Case{"F", "feet", "328.08"}, Case{"I", "inches", "3937.01"}}) {
        SCOPED_TRACE(c.label);
        Params().m_strUnits = c.units;
        CNewWheel dlg(env.ctl.state, &notifier);
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.UnitLabel()->text().toStdString(), c.label);
        dlg.DistanceEdit()->setText("10");
        dlg.OnStartCalibration();
        env.unit->RollWheel(1000);
        dlg.OnTimer();
        EXPECT_EQ(dlg.TickDisplay()->Text().toStdString(), "1000");
        EXPECT_EQ(dlg.CalibrationDisplay()->Text().toStdString(), c.calibration);
        dlg.reject();
    }
}

TEST_F(WheelFixture, BackwardsCountGivesAPositiveCalibrationAndDirectionMinusOne)
{
    CNewWheel dlg(env.ctl.state, &notifier);
    dlg.OnInitDialog();
    dlg.DistanceEdit()->setText("10");
    dlg.OnStartCalibration();
    // A count of -1000 over 10 shows -100.00, but Result stores the magnitude 100 with direction
    // -1.
    env.unit->RollWheel(-1000);
    dlg.OnTimer();
    EXPECT_EQ(dlg.CalibrationDisplay()->Text().toStdString(), "-100.00");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(dlg.Result().calibration, 100.0);
    EXPECT_EQ(dlg.Result().direction, -1);
}

TEST_F(WheelFixture, ExtremeCountsReadAsSigned)
{
    struct Case {
        int64_t roll;
        const char* ticks;
    };
    CNewWheel dlg(env.ctl.state, &notifier);
    dlg.OnInitDialog();
    dlg.DistanceEdit()->setText("1");
    dlg.OnStartCalibration();
    // Rolled one after the other: 0, +1, -1, 0x7FFFFFFF, then one more wraps to -2147483648.
    for (const Case& c : {Case{0, "0"}, Case{1, "1"}, Case{-2, "-1"}, Case{0x80000000LL, "2147483647"},
                          Case{1, "-2147483648"}}) {
        env.unit->RollWheel(c.roll);
        dlg.OnTimer();
        EXPECT_EQ(dlg.TickDisplay()->Text().toStdString(), c.ticks);
    }
    dlg.accept();
    // -2147483648 ticks over a distance of 1 give the exact magnitude 2147483648, one past the
    // largest 32-bit int, with direction -1.
    EXPECT_DOUBLE_EQ(dlg.Result().calibration, 2147483648.0);
    EXPECT_EQ(dlg.Result().direction, -1);
}

TEST_F(WheelFixture, ZeroDistanceOrNoTicksCannotBeOkAndTheTwentyCharacterName)
{
    for (const char* name : {"a", "b", "c", "d"}) Params().AddWheel(CWheel(name, 400.0, 1));
    CNewWheel dlg(env.ctl.state, &notifier);
    dlg.OnInitDialog();
    // Four wheels exist, so the default name is numbered one past them.
    EXPECT_EQ(dlg.NameEdit()->text().toStdString(), "Wheel #5");
    dlg.NameEdit()->clear();
    // 21 characters are typed and the field keeps 20.
    QTest::keyClicks(dlg.NameEdit(), "abcdefghijklmnopqrstu");
    EXPECT_EQ(dlg.NameEdit()->text().toStdString(), "abcdefghijklmnopqrst");
    dlg.DistanceEdit()->setText("0");
    dlg.OnStartCalibration();
    env.unit->RollWheel(700);
    dlg.OnTimer();
    // 700 ticks over a distance of 0 show 0.00.
    EXPECT_EQ(dlg.CalibrationDisplay()->Text().toStdString(), "0.00");
    // A calibration of 0 would be started as another one: OK refuses while the distance is 0.
    dlg.accept();
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(notifier.Count(), 1u);
    EXPECT_EQ(notifier.Notices()[0].text, NewWheelModel::kNoCalibration);
    // With a distance of 7 the same 700 ticks give 100, and OK accepts.
    dlg.DistanceEdit()->setText("7");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Result().name, "abcdefghijklmnopqrst");
    EXPECT_DOUBLE_EQ(dlg.Result().calibration, 100.0);
    EXPECT_EQ(dlg.Result().direction, 1);

    // A distance but no tick counted: refused the same way.
    notifier.Clear();
    // A second dialog reads before any roll, so it counts zero ticks; with distance 5, OK still
    // refuses with one notice.
    CNewWheel still(env.ctl.state, &notifier);
    still.OnInitDialog();
    still.OnStartCalibration();
    still.OnTimer();
    still.DistanceEdit()->setText("5");
    still.accept();
    EXPECT_EQ(still.result(), 0);
    EXPECT_EQ(notifier.Count(), 1u);
}

TEST_F(WheelFixture, StopOkAndCancelSwitchTheInputOff)
{
    enum class End { Stop, Ok, Cancel };
    struct Case {
        const char* what;
        bool counting;
        End end;
        int offs;  // wheel-input-off commands sent
    };
    // Only Cancel while idle sends nothing; Stop sends the off command even when nothing was
    // counting. Every ending leaves the timer stopped, the input off and Start enabled.
    const Case cases[] = {
        {"Stop while counting", true, End::Stop, 1}, {"OK while counting", true, End::Ok, 1},
        {"Cancel while counting", true, End::Cancel, 1}, {"Stop while idle", false, End::Stop, 1},
        {"Cancel while idle", false, End::Cancel, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CNewWheel dlg(env.ctl.state, &notifier);
        dlg.OnInitDialog();
        dlg.SourceCombo()->setCurrentIndex(5);  // slot E: input 4
        if (c.counting) dlg.OnStartCalibration();
        env.unit->ClearLogs();
        if (c.end == End::Stop) dlg.OnStopCalibration();
        if (c.end == End::Ok) dlg.accept();
        if (c.end == End::Cancel) dlg.reject();
        EXPECT_EQ(InputOffs(4), c.offs);
        EXPECT_EQ(env.unit->Commands().size(), static_cast<size_t>(c.offs));
        EXPECT_FALSE(dlg.Timer().isActive());
        EXPECT_FALSE(env.unit->Unit().wheelInputOn[4]);
        EXPECT_TRUE(dlg.StartButton()->isEnabled());
    }
}

TEST_F(WheelFixture, SilentUnitKeepsTheLastCount)
{
    CNewWheel dlg(env.ctl.state, &notifier);
    dlg.OnInitDialog();
    dlg.DistanceEdit()->setText("10");
    dlg.OnStartCalibration();
    env.unit->RollWheel(500);
    dlg.OnTimer();
    EXPECT_EQ(dlg.TickDisplay()->Text().toStdString(), "500");
    // With no peer handler the read gets no answer, and the display and calibration keep the last
    // count, 500 / 10 = 50.
    env.ctl.wire.SetPeerHandler(nullptr);  // the unit stops answering
    env.unit->RollWheel(300);
    dlg.OnTimer();
    EXPECT_EQ(dlg.TickDisplay()->Text().toStdString(), "500");
    EXPECT_EQ(dlg.CalibrationDisplay()->Text().toStdString(), "50.00");
    dlg.accept();
    EXPECT_DOUBLE_EQ(dlg.Result().calibration, 50.0);
}

TEST_F(WheelFixture, NonNumberDistanceIsSilentWhileCountingAndReportedOnceAtOk)
{
    CNewWheel dlg(env.ctl.state, &notifier);
    dlg.OnInitDialog();
    dlg.DistanceEdit()->setText("10");
    dlg.DistanceEdit()->setText("abc");
    dlg.OnStartCalibration();
    env.unit->RollWheel(1000);
    // Five reads raise no notice about the bad distance; only accept reports it.
    for (int i = 0; i < 5; ++i) dlg.OnTimer();
    EXPECT_EQ(notifier.Count(), 0u);
    EXPECT_EQ(dlg.CalibrationDisplay()->Text().toStdString(), "100.00");  // the last number, 10
    // A refused OK still ends counting: the timer stops, the master input (16) gets one off
    // command, and the distance field unlocks for a new number.
    dlg.accept();
    ASSERT_EQ(notifier.Count(), 1u);
    EXPECT_EQ(notifier.Notices()[0].text, "Enter a number.");
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.Timer().isActive());  // the count stopped, the dialog stays open for a number
    EXPECT_TRUE(dlg.DistanceEdit()->isEnabled());
    EXPECT_EQ(InputOffs(16), 1);
    dlg.DistanceEdit()->setText("20");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // 1000 ticks over 20 give 50.
    EXPECT_DOUBLE_EQ(dlg.Result().calibration, 50.0);
    EXPECT_EQ(dlg.DistanceEdit()->text().toStdString(), "20");  // what was typed stays
}

TEST_F(WheelFixture, DistancesThatAreNoNumber)
{
    // Each typed over a distance of 10 with 1000 ticks counted: the display keeps 100.00 for a text that is
    // no number, or whose calibration would not be finite, and OK refuses it; a tiny distance is a number.
    struct Case {
        const char* text;
        bool okAccepts;
    };
    // "1e-308" is refused because 1000 / 1e-308 = 1e311 lies beyond the double range, while
    // "1e-300" gives 1e303, which is finite; surrounding spaces are accepted, and a comma decimal
    // or hex text is not.
    const Case cases[] = {{"", false},     {"-", false},   {".", false},    {"1e400", false}, {"nan", false},
                          {"inf", false},  {"0,5", false}, {"1e-308", false}, {"0x10", false}, {" 1e-3 ", true}, {"1e-300", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        notifier.Clear();
        CNewWheel dlg(env.ctl.state, &notifier);
        dlg.OnInitDialog();
        dlg.DistanceEdit()->setText("10");
        dlg.OnStartCalibration();
        env.unit->RollWheel(1000);
        dlg.OnTimer();
        dlg.Model().OnChangeDistance(c.text);  // the field is locked while counting; its text is read anyway
        dlg.OnTimer();
        if (!c.okAccepts) {
            EXPECT_EQ(dlg.CalibrationDisplay()->Text().toStdString(), "100.00");
        }
        EXPECT_EQ(notifier.Count(), 0u);
        dlg.DistanceEdit()->setText(c.text);
        dlg.accept();
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.okAccepts);
        EXPECT_EQ(notifier.Count(), c.okAccepts ? 0u : 1u);
        if (c.okAccepts) {
            EXPECT_DOUBLE_EQ(dlg.Result().calibration, 1000.0 / std::stod(c.text));
        }
        dlg.reject();
        env.unit->RollWheel(-1000);
    }
}

// Random operator sequences with a unit that sometimes falls silent.
TEST_F(WheelFixture, RandomSequencesKeepTimerInputAndResultSound)
{
    // A fixed seed: 25 rounds of up to 30 steps each.
    std::mt19937 rng(4022);
    const char* const distances[] = {"10", "", "abc", "0", "-3.5", "1e-300", "7", "nan", "2.25", "1e400"};
    for (int round = 0; round < 25; ++round) {
        CNewWheel dlg(env.ctl.state, &notifier);
        dlg.OnInitDialog();
        // Any of the nine sources can be chosen, the master included.
        dlg.SourceCombo()->setCurrentIndex(static_cast<int>(rng() % 9));
        bool started = false;
        bool closed = false;
        for (int step = 0; step < 30 && !closed; ++step) {
            switch (rng() % 8) {
            case 0:
                // Starts only when the button is enabled, as an operator could; started records
                // that an input was switched on this round.
                if (dlg.StartButton()->isEnabled()) {
                    dlg.OnStartCalibration();
                    started = true;
                }
                break;
            case 1: dlg.OnStopCalibration(); break;
            case 2:
            case 3:
                env.unit->RollWheel(static_cast<int64_t>(rng() % 4001) - 2000);
                dlg.OnTimer();
                break;
            case 4:
                if (dlg.DistanceEdit()->isEnabled()) dlg.DistanceEdit()->setText(distances[rng() % std::size(distances)]);
                break;
            case 5:  // the next command goes unanswered (still logged by the unit)
                env.unit->InjectFault({cusim::Fault::NoAnswer, 1});
                break;
            case 6:
                dlg.accept();
                // An accepted result must be finite and non-negative with direction +1 or -1,
                // whatever distance text or count led there.
                closed = dlg.result() == QDialog::Accepted;
                if (closed) {
                    const WheelCalibration r = dlg.Result();
                    EXPECT_TRUE(std::isfinite(r.calibration));
                    EXPECT_GE(r.calibration, 0.0);
                    EXPECT_TRUE(r.direction == 1 || r.direction == -1);
                }
                break;
            default:
                dlg.reject();
                closed = true;
                break;
            }
            // After every step the timer runs exactly when the model says it is counting.
            EXPECT_EQ(dlg.Timer().isActive(), dlg.Model().Counting());
        }
        if (!closed) dlg.reject();
        EXPECT_FALSE(dlg.Timer().isActive());
        // Every start ended with the input switched off before the dialog closed.
        if (started) {
            const std::vector<Cmd> log = Commands();
            // These are reverse iterators, so lastOff < lastOn means the last off command came
            // after the last on command in the log.
            const auto lastOn = std::find_if(log.rbegin(), log.rend(), [](const Cmd& c) { return c[0] == 22 && c[2] == 1; });
            const auto lastOff = std::find_if(log.rbegin(), log.rend(), [](const Cmd& c) { return c[0] == 22 && c[2] == 0; });
            if (lastOn != log.rend()) {
                EXPECT_TRUE(lastOff != log.rend() && lastOff < lastOn);
            }
        }
        // Logs and notices are cleared so each round's check sees only its own commands.
        env.unit->ClearLogs();
        notifier.Clear();
    }
}

}  // namespace
}  // namespace gpr
