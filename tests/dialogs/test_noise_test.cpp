// The noise test: mean removal, the cell figures against a sort, the report, and the 30-trace run against
// the simulated unit.
// The simulator's headers come before Qt's, whose "slots" keyword is a macro.
#include "sim_env.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <random>

#include "acquisition/link/driver.h"
#include "dialogs/noise_test_model.h"
#include "dialogs/ant_test_dlg.h"
#include "dialogs/dialog_requests.h"
#include "dialogs/noise_test_dlg.h"
#include "golden.h"
#include "recording_notifier.h"
#include "resources/string_ids.h"
#include "temp_dir.h"

namespace gpr {
namespace {

namespace fs = std::filesystem;
using test::SimEnv;
using test::TempDir;

// A fixed day keeps the date field and the report's date independent of the clock, so the golden
// files and the dialog check stay stable.
LocalTime FixedDay() { return LocalTime{.year = 2026, .month = 3, .day = 7}; }

// The 95 % figure by sorting: the t-th smallest absolute value.
int32_t SortedBr(std::vector<int16_t> s)
{
    // Absolute values are taken in int32_t so that -32768 becomes 32768 instead of overflowing
    // int16_t.
    std::vector<int32_t> a;
    for (int16_t v : s)
        a.push_back(std::abs(int32_t{v}));
    std::sort(a.begin(), a.end());
    // t is 95 % of the count, rounded half up. For 512 samples, 486.4 + 0.5 floors to 486. For 20
    // samples, 19 + 0.5 floors to 19.
    const size_t t = static_cast<size_t>(std::floor(a.size() * 0.95 + 0.5));
    // An empty trace gives t = 0, so it returns 0 instead of reading a[-1]. Otherwise it returns
    // the t-th smallest value.
    return t == 0 ? 0 : a[t - 1];
}

TEST(NoiseTestCells, MeanRangeFollowsTheTraceLength)
{
    // Every sample outside 10..506 is 30000, so any of them leaking into the mean would move it
    // away from 100.
    std::vector<int16_t> s(512, 30000);
    std::fill(s.begin() + 10, s.begin() + 507, int16_t{100});
    EXPECT_EQ(TraceMean(s.data(), 512, 10), 100.0);  // samples 10..506
    std::vector<int16_t> f(15, 0);
    f[10] = 10, f[14] = 20;
    // Only f[10] and f[14] are non-zero, so (10 + 20) / 5 = 6 shows that the range is 10..14 for a
    // 15-sample trace.
    EXPECT_EQ(TraceMean(f.data(), 15, 10), 6.0);  // 10..14
    // With 10 samples nothing lies past the start index, and the mean is 0 rather than a division
    // by zero.
    EXPECT_EQ(TraceMean(f.data(), 10, 10), 0.0);
    EXPECT_EQ(TraceMean(f.data(), 0, 10), 0.0);
}

TEST(NoiseTestCells, FiguresAtTheEdges)
{
    std::vector<int16_t> zeros(512, 0);
    EXPECT_EQ(EvaluateCell(zeros.data(), 512).vpp, 0);
    EXPECT_EQ(EvaluateCell(zeros.data(), 512).br, 0);
    // A trace at the negative floor has a 95 % figure of 32768, one more than int16_t can hold.
    std::vector<int16_t> floor(20, -32768);
    EXPECT_EQ(EvaluateCell(floor.data(), 20).br, 32768);
    // t = 486 of 512: 486 samples within 5, the rest far out.
    std::vector<int16_t> mix(512, 1000);
    // The 486 samples of -5 fill exactly the t = 486 smallest places, so br is 5. vpp is 1000 -
    // (-5) = 1005.
    std::fill(mix.begin(), mix.begin() + 486, int16_t{-5});
    EXPECT_EQ(EvaluateCell(mix.data(), 512).br, 5);
    EXPECT_EQ(EvaluateCell(mix.data(), 512).vpp, 1005);
    EXPECT_EQ(EvaluateCell(mix.data(), 0).vpp, 0);
    // A near-full-scale sample minus a negative mean saturates instead of wrapping.
    int16_t top[3] = {32767, -32768, 0};
    // Subtracting a mean of -100 adds 100. 32767 stays at 32767, and -32768 becomes -32668.
    RemoveMean(top, 3, -100);
    EXPECT_EQ(top[0], 32767);
    EXPECT_EQ(top[1], -32668);
    // -32668 - 200 would be -32868, so it clamps to -32768.
    RemoveMean(top, 3, 200);
    EXPECT_EQ(top[1], -32768);
}

TEST(NoiseTestCells, RandomTracesAgreeWithASort)
{
    std::mt19937 rng(3);
    for (int i = 0; i < 400; ++i) {
        // Lengths run from 0 to 2048, which includes the empty and the very short traces.
        const int n = static_cast<int>(rng() % 2049);
        std::vector<int16_t> s(static_cast<size_t>(n));
        // The spread is a power of two from 1 to 32768, and about one sample in 50 is forced to
        // either full-scale end.
        const int spread = 1 << (rng() % 16);
        for (int16_t& v : s)
            v = rng() % 50 == 0 ? (rng() % 2 ? 32767 : -32768)
                                : static_cast<int16_t>(static_cast<int>(rng() % (2 * spread)) - spread);
        // The mean is removed here as the model does it: start index 10, truncated to int, then
        // saturating subtraction.
        RemoveMean(s.data(), n, static_cast<int>(TraceMean(s.data(), n, 10)));
        const NoiseCell cell = EvaluateCell(s.data(), n);
        ASSERT_EQ(cell.br, SortedBr(s)) << n;
        // minmax_element on an empty vector returns end(), which cannot be dereferenced, so vpp is
        // only checked for n > 0.
        if (n > 0) {
            const auto [lo, hi] = std::minmax_element(s.begin(), s.end());
            ASSERT_EQ(cell.vpp, *hi - *lo);
        }
    }
}

struct NoiseFixture : ::testing::Test {
    // Gives the slot 0, channel 0 record and the autostack option known values, so the tests can
    // check that a run puts them back.
    void SetUp() override
    {
        ASSERT_TRUE(env.connected);
        Record().m_strName = "Shielded 500";
        Record().m_nSamples = 512;
        Record().m_nRampIndex = 1;
        Record().m_nStacks = 8;
        env.ctl.state.m_measParams.m_bAutostack = true;
    }
    CMeasParam& Record() { return env.ctl.Param(0, 0); }
    // The model acquires through the application's single-trace path against the simulated unit.
    // Init runs before the model is handed out.
    NoiseTestModel Model()
    {
        NoiseTestModel m(
            env.ctl.state, [this](int16_t* d, int n) { env.ctl.app.AcquireSingleTrace(d, n); }, &notices, FixedDay);
        m.Init();
        return m;
    }
    // What each trace request was programmed with: ramp, stacks exponent, autostack.
    std::vector<std::array<uint32_t, 3>> RequestSetups()
    {
        std::vector<std::array<uint32_t, 3>> out;
        // 99 marks a setting that no command has set yet before a request.
        std::array<uint32_t, 3> now{99, 99, 99};
        for (const cusim::CommandRecord& c : env.unit->Commands()) {
            if (c.cmd == CMD_SET_RAMP) now[0] = c.par1;
            if (c.cmd == CMD_SET_STACKS) now[1] = c.par1;
            if (c.cmd == CMD_SET_AUTOSTACK) now[2] = c.par1;
            // Each trace request takes a copy of the latest ramp, stacks and autostack values seen
            // in the command log up to that point.
            if (c.cmd == CMD_REQUEST_TRACE) out.push_back(now);
        }
        return out;
    }
    // The cell figures computed here from the traces the unit sent, in request order.
    std::vector<NoiseCell> CellsFromSentTraces()
    {
        std::vector<NoiseCell> out;
        for (const cusim::SentTrace& t : env.unit->SentTraces()) {
            // Traces the unit sent without a request are skipped, so the output lines up with the
            // requests.
            if (!t.requested) continue;
            std::vector<int16_t> s(t.samples.begin(), t.samples.begin() + 512);
            double sum = 0;
            // Samples 10..506 are 497 samples, the same range TraceMean uses for 512. The cast
            // truncates toward zero.
            for (int i = 10; i < 507; ++i) sum += s[static_cast<size_t>(i)];
            const int mean = static_cast<int>(sum / 497);
            // hi starts at the lowest value and lo at the highest, so the first sample sets both.
            int32_t hi = -32768, lo = 32767;
            for (int16_t& v : s) {
                v = static_cast<int16_t>(std::clamp(v - mean, -32768, 32767));
                hi = std::max<int32_t>(hi, v), lo = std::min<int32_t>(lo, v);
            }
            out.push_back({hi - lo, SortedBr(s)});
        }
        return out;
    }

    SimEnv env;
    RecordingNotifier notices;
};

TEST_F(NoiseFixture, ARunMeasuresEveryCellEvenWithFlagsLeftFromBefore)
{
    // Error flags left set before the run must not count as failures: the run still makes 30 steps
    // and raises no notice.
    env.ctl.state.m_bMeasError[kMeasErrCode01] = true;  // left by an earlier measurement
    env.ctl.state.m_bMeasError[kMeasErrCode02] = true;  // left by the preview's last tick
    // Clearing the log leaves RequestSetups and CellsFromSentTraces with only this run's commands
    // and traces.
    env.unit->ClearLogs();
    NoiseTestModel m = Model();
    int steps = 0;
    m.Measure([&] { ++steps; });
    EXPECT_EQ(steps, 30);
    EXPECT_EQ(notices.Count(), 0u);

    const auto setups = RequestSetups();
    ASSERT_EQ(setups.size(), 30u);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 10; ++k) {
            // Trace r*10+k uses ramp r and stacks exponent min(k, 4), with autostack off. For
            // example k = 7 gives exponent 4.
            const auto& s = setups[static_cast<size_t>(r * 10 + k)];
            EXPECT_EQ(s[0], static_cast<uint32_t>(r)) << r << "," << k;
            EXPECT_EQ(s[1], static_cast<uint32_t>(std::min(k, 4))) << r << "," << k;
            EXPECT_EQ(s[2], 0u) << r << "," << k;
        }
    const auto cells = CellsFromSentTraces();
    ASSERT_EQ(cells.size(), 30u);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 10; ++k) {
            EXPECT_EQ(m.m_nVpp[r][k], cells[static_cast<size_t>(r * 10 + k)].vpp) << r << "," << k;
            EXPECT_EQ(m.m_nBr[r][k], cells[static_cast<size_t>(r * 10 + k)].br) << r << "," << k;
        }
    // The record and the option as they were.
    EXPECT_EQ(Record().m_nRampIndex, 1);
    EXPECT_EQ(Record().m_nStacks, 8);
    EXPECT_EQ(Record().m_strName, "Shielded 500");
    EXPECT_TRUE(env.ctl.state.m_measParams.m_bAutostack);

    // A golden file from the simulator is compared (or rewritten) only while the cells match the traces.
    ASSERT_FALSE(HasFailure());
    // The report, with the chosen path put in its first line.
    TempDir dir;
    m.m_strSN = "SN-0042";
    m.m_strOrder = "77";
    ASSERT_TRUE(m.SaveReport(dir.File("SN-0042.txt")));
    std::string report = test::ReadFileBytes(dir.File("SN-0042.txt"));
    // The temporary folder's path is replaced by a placeholder so the golden file does not depend
    // on where the test ran.
    report.replace(report.find(dir.Path()), dir.Path().size(), "<folder>");
    // An empty string from CompareWithGolden means the report matched.
    EXPECT_EQ(test::CompareWithGolden(GPR_DIALOGS_DATA "/noise_report_sim.txt", report), "");
}

TEST_F(NoiseFixture, AnUnansweredTraceKeepsItsCellAndIsReportedOnce)
{
    int calls = 0;
    NoiseTestModel m(
        env.ctl.state,
        [&](int16_t* d, int n) {
            // The seventh acquisition is ramp 0, cell 6. The fault is injected before its request,
            // so that request goes unanswered.
            if (++calls == 7)
                env.unit->InjectFault({.kind = cusim::Fault::NoAnswer, .value = 1, .command = CMD_REQUEST_TRACE});
            env.ctl.app.AcquireSingleTrace(d, n);
        },
        &notices, FixedDay);
    m.Init();
    // Sentinel values show that a failed cell keeps what it held instead of being zeroed.
    m.m_nVpp[0][6] = 777;
    m.m_nBr[0][6] = 55;
    m.Measure();
    EXPECT_EQ(m.m_nVpp[0][6], 777);
    EXPECT_EQ(m.m_nBr[0][6], 55);
    EXPECT_GT(m.m_nVpp[0][7], 0);  // the failure did not silence the cells after it
    EXPECT_GT(m.m_nVpp[2][9], 0);
    EXPECT_EQ(notices.CountId(IDS_MEAS_ERROR_02), 1u);
    EXPECT_EQ(notices.Count(), 1u);
}

TEST_F(NoiseFixture, ARunWhereEveryTraceFailsStillRestoresTheRecord)
{
    // A service whose every request fails, as a unit that never answers would leave it.
    int requests = 0;
    NoiseTestModel m(
        env.ctl.state,
        [&](int16_t*, int) {
            ++requests;
            env.ctl.state.m_bMeasError[kMeasErrCode02] = true;
        },
        &notices, FixedDay);
    m.Init();
    m.Measure();
    // A failing trace does not stop the run: all 30 requests are still made.
    EXPECT_EQ(requests, 30);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(m.m_nVpp[r][k], 0);
    EXPECT_EQ(Record().m_nRampIndex, 1);
    EXPECT_EQ(Record().m_nStacks, 8);
    EXPECT_EQ(Record().m_nSamples, 512);
    EXPECT_TRUE(env.ctl.state.m_measParams.m_bAutostack);
    // Thirty failures still produce a single message.
    EXPECT_EQ(notices.CountId(IDS_MEAS_ERROR_02), 1u);
}

TEST_F(NoiseFixture, NothingIsTakenWhileMeasuring)
{
    NoiseTestModel m = Model();
    // While a measurement is under way, Measure sends no command and shows no notice.
    env.ctl.state.m_bMeasuring = true;
    env.unit->ClearLogs();
    m.Measure();
    env.ctl.state.m_bMeasuring = false;
    EXPECT_TRUE(RequestSetups().empty());
    EXPECT_EQ(notices.Count(), 0u);
}

TEST_F(NoiseFixture, AReportThatCannotBeWrittenIsReported)
{
    TempDir dir;
    NoiseTestModel m = Model();
    // A folder named like the report makes the second path unwritable. The first path fails
    // because its folder does not exist.
    fs::create_directory(dir.File("taken.txt"));
    for (const std::string& path : {dir.File("missing/r.txt"), dir.File("taken.txt")}) {
        EXPECT_FALSE(m.SaveReport(path));
        ASSERT_GE(notices.Count(), 1u);
        EXPECT_EQ(notices.Notices().back().text, "Can't save data in " + path);
        EXPECT_EQ(notices.Notices().back().caption, "Error");
    }
}

TEST_F(NoiseFixture, TheReportOfFixedTablesIsItsGoldenFile)
{
    TempDir dir;
    NoiseTestModel m = Model();
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 10; ++k) {
            // Each cell's value is unique to its place, e.g. cell [1][3] gets vpp 2003 and br 197.
            m.m_nVpp[r][k] = 1000 * (r + 1) + k;
            m.m_nBr[r][k] = 100 * (r + 1) - k;
        }
    m.m_strSN = "A-17";
    m.m_strOrder = "PO 9";
    ASSERT_TRUE(m.SaveReport(dir.File("A-17.txt")));
    std::string report = test::ReadFileBytes(dir.File("A-17.txt"));
    // The report's layout is fixed at 17 lines.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 17);
    report.replace(report.find(dir.Path()), dir.Path().size(), "<folder>");
    EXPECT_EQ(test::CompareWithGolden(GPR_DIALOGS_DATA "/noise_report_fixed.txt", report), "");
}

TEST_F(NoiseFixture, NextClearsTheSerialOnlyAndCloseAsksFirst)
{
    CNoiseDlg dlg(nullptr, env.ctl.state, env.ctl.app, &notices, FixedDay);
    std::string chosenStart;
    // An empty string from the chooser stands for a cancelled choice. The starting name it was
    // offered is recorded.
    dlg.m_chooseReportFile = [&](QWidget*, const std::string& start) {
        chosenStart = start;
        return std::string();
    };
    dlg.show();
    auto* sn = dlg.findChild<QLineEdit*>("edit1193");
    auto* order = dlg.findChild<QLineEdit*>("edit1194");
    auto* date = dlg.findChild<QLineEdit*>("edit1195");
    EXPECT_EQ(date->text().toStdString(), "2026-03-07");
    sn->setText("SN1");
    order->setText("42");
    dlg.Model().m_nVpp[2][2] = 5;
    dlg.OnSave();
    // The file chooser starts from the serial number typed in.
    EXPECT_EQ(chosenStart, "SN1");
    // Next empties only the serial field. The order, the date and the measured tables stay.
    dlg.OnNext();
    EXPECT_TRUE(sn->text().isEmpty());
    EXPECT_EQ(order->text().toStdString(), "42");
    EXPECT_EQ(date->text().toStdString(), "2026-03-07");
    EXPECT_EQ(dlg.Model().m_nVpp[2][2], 5);

    // Three close attempts follow, each asking whether to end the test. The first two answers keep
    // the dialog open.
    notices.ScriptAnswers({Answer::No, Answer::No, Answer::Yes});
    dlg.reject();
    EXPECT_TRUE(dlg.isVisible());
    // Escape goes through the same question as reject().
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    dlg.reject();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(notices.CountId(IDS_END_TEST_QUESTION), 3u);
    // The question defaults to No, so a stray Enter does not end the test.
    EXPECT_EQ(notices.Notices()[0].defaultAnswer, Answer::No);
}

}  // namespace
// A signal's way down ends both tests as Cancel through the program's runner: neither asks "Do you want to
// end the test?" (which a signal cannot answer), and nothing opens after it.
TEST_F(NoiseFixture, TheRunnersCancelEndsBothTestsWithoutAsking)
{
    QtDialogRunner runner;
    CNoiseDlg noise(nullptr, env.ctl.state, env.ctl.app, &notices, FixedDay);
    CAntTest antenna(nullptr, env.ctl.state, env.ctl.app, &notices);
    // The antenna test runs from inside the noise test, as nested loops do.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] { runner.CancelAll(); });
        EXPECT_EQ(runner.Run(OwnStateRequest(DialogId::AntennaTest, antenna)).code, QDialog::Rejected);
    });
    EXPECT_EQ(runner.Run(OwnStateRequest(DialogId::NoiseTest, noise)).code, QDialog::Rejected);
    EXPECT_FALSE(noise.isVisible());
    EXPECT_FALSE(antenna.isVisible());
    // No notice at all shows that neither dialog asked its end question.
    EXPECT_EQ(notices.Count(), 0u);
    EXPECT_TRUE(runner.Cancelled());
    EXPECT_FALSE(runner.InLoop());
    // Once cancelled, the runner opens nothing: the run returns code 0 and the dialog stays
    // hidden.
    EXPECT_EQ(runner.Run(OwnStateRequest(DialogId::NoiseTest, noise)).code, 0);
    EXPECT_FALSE(noise.isVisible());
}

}  // namespace gpr
