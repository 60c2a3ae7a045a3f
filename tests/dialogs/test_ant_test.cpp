// The antenna test: the log's rows and lines, the name count-up, the peak analysis, and the dialog's steps
// against the simulated unit.
// The simulator's headers come before Qt's, whose "slots" keyword is a macro.
#include "sim_env.h"

#include <gtest/gtest.h>

#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "dialogs/ant_test_model.h"
#include "dialogs/ant_test_dlg.h"
#include "golden.h"
#include "platform/paths.h"
#include "platform/text_file.h"
#include "recording_notifier.h"
#include "temp_dir.h"

namespace gpr {
namespace {

namespace fs = std::filesystem;
using test::SimEnv;
using test::TempDir;

// Both names return the whole file as a byte string through test::ReadFileBytes, so comparisons
// with them are exact, CR LF pairs and lone CRs included.
std::string Bytes(const std::string& path) { return test::ReadFileBytes(path); }
std::string ReadFileBytes(const std::string& path) { return test::ReadFileBytes(path); }
// Binary mode writes the bytes as given, with no line-end translation; the temporary stream is
// flushed and closed at the end of the statement, before any model reads the file.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(AntTestLog, NamesCountUpAsDigitStrings)
{
    // Only the trailing run of digits counts up, at its own width while it has room: "ANT009"
    // keeps three digits as "ANT010", "999" carries into a fourth digit, a name with no digits
    // gains "1", twelve nines pass the 32-bit range, and the two-byte "Ä" stays untouched in the
    // prefix.
    const std::pair<const char*, const char*> cases[] = {
        {"ANT009", "ANT010"}, {"X", "X1"}, {"12", "13"}, {"ANT99", "ANT100"}, {"A99999999999", "A100000000000"},
        {"", "1"}, {"ANT07", "ANT08"}, {"999", "1000"}, {"Ä9", "Ä10"},
    };
    for (const auto& [name, next] : cases)
        EXPECT_EQ(IncrementName(name), next) << name;
}

TEST(AntTestLog, CountUpMatchesNumericAdditionOnRandomNames)
{
    // A fixed seed makes every run draw the same 2000 names.
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        // The prefix is zero to three copies of one letter from A to C, so it never ends in a
        // digit that would join the number.
        std::string prefix(rng() % 4, 'A' + static_cast<char>(rng() % 3));
        const int digits = static_cast<int>(rng() % 19);
        std::string number;
        for (int d = 0; d < digits; ++d)
            number += static_cast<char>('0' + (rng() % 4 == 0 ? 9 : rng() % 10));
        const std::string name = prefix + number;
        // At most 18 digits, so v + 1 stays below 10^19 and fits unsigned long long; with no
        // digits v is 0.
        const unsigned long long v = digits ? std::stoull(number) : 0;
        // Zero-padding to the digit count gives the expected name: "AA0999" has four digits and
        // 999 + 1 prints as "1000", giving "AA1000"; with no digits, width 0 prints "1", as "X"
        // gives "X1".
        const std::string expect = prefix + CFormat("%0*llu", digits, v + 1);
        ASSERT_EQ(IncrementName(name), expect) << name;
    }
}

TEST(AntTestLog, LinesReadBackTheirFields)
{
    // The comment holds a tab, which the written line must not carry as a column break.
    CAntStruct ref{.m_strName = "REF1", .m_bRef = 1, .m_strTPlus = "12", .m_strTMinus = "11", .m_strR = "3",
                   .m_strComment = "dry\tsand", .m_strFreq = "250", .m_strAmp = "40000", .m_strDiff = "31",
                   .m_nCount = 2};
    CAntStruct ant = ref;
    ant.m_bRef = 0;
    ant.m_strName = "ANT01";
    // The two rows differ only in name and reference flag, so both kinds of line go through the
    // same checks.
    for (const CAntStruct& row : {ref, ant}) {
        // Four columns are put before FormatLine's text, so the total lands in the fifth column
        // where ParseLine reads it.
        const std::string line = "base\t\t\t\t" + row.FormatLine(7);
        CAntStruct back;
        // The last character of the line is cut off before parsing; ParseLine returns the total
        // that was written, 7, not the 5 it is given.
        EXPECT_EQ(back.ParseLine(line.substr(0, line.size() - 1), 5), 7);
        EXPECT_EQ(back.m_nCount, 2);
        EXPECT_EQ(back.m_bRef, row.m_bRef);
        // The widths' blanks stay with the texts.
        EXPECT_EQ(back.m_strName, CFormat("%8s", row.m_strName.c_str()));
        EXPECT_EQ(back.m_strTPlus, "  12");
        EXPECT_EQ(back.m_strFreq, "       250");
        EXPECT_EQ(back.m_strAmp, "40000");
        EXPECT_EQ(back.m_strDiff, "  31");
        EXPECT_EQ(back.m_strComment, "drysand");  // a tab would split the columns: left out
    }
}

TEST(AntTestLog, DamagedLinesGiveEmptyFieldsAndZeroTotals)
{
    CAntStruct short9;
    // The line ends after nine columns: the name still reads from the sixth, while R and the
    // comment, further right, come back empty.
    EXPECT_EQ(short9.ParseLine("a\tb\tc\td\t4\tANT\t1\t2\tRef", 1), 4);
    EXPECT_EQ(short9.m_nCount, 3);
    EXPECT_EQ(short9.m_strName, "ANT");
    EXPECT_EQ(short9.m_strR, "");
    EXPECT_EQ(short9.m_strComment, "");
    CAntStruct junk;
    // A total column that is no number gives a total of 0.
    EXPECT_EQ(junk.ParseLine("a\tb\tc\td\tx\tANT\t1\t2\tRef", 9), 0);
    EXPECT_EQ(junk.m_nCount, 0);  // a count stays one the program writes
    CAntStruct huge;
    const std::string comment(300, 'c');
    // Twenty nines clamp to the int maximum rather than wrapping, and the 300-character comment
    // comes back whole.
    EXPECT_EQ(huge.ParseLine("\t\t\t\t99999999999999999999\tRef\t\t\tN\t\t\t\t\t" + comment, -99999999999LL),
              2147483647);
    EXPECT_EQ(huge.m_strComment, comment);
    EXPECT_EQ(huge.m_bRef, 1);
}

TEST(AntTestLog, RandomLinesAndFilesNeverBreakTheReader)
{
    TempDir dir;
    std::mt19937 rng(11);
    // Tabs and line breaks are frequent so that column and line splitting are stressed; the 0xFF
    // byte is not valid UTF-8 on its own.
    const std::string alphabet = "\t\t\t\r\n Ref0123456789-x\xff";
    for (int i = 0; i < 300; ++i) {
        std::string text(rng() % 400, ' ');
        for (char& c : text)
            c = alphabet[rng() % alphabet.size()];
        CAntStruct row;
        // The result is not checked: the line only has to parse without crashing.
        row.ParseLine(text, static_cast<long long>(rng()) - 1000000);
        TextWriter w;
        // The same text as a whole file then goes through LoadLog, which must still give a row
        // list.
        ASSERT_TRUE(w.Open(dir.File("r.txt")) && w.Write(text) && w.Close());
        const auto rows = AntTestModel::LoadLog(dir.File("r.txt"));
        ASSERT_TRUE(rows.has_value());
        for (const CAntStruct& r : *rows) {
            // Whatever the input, no name is longer than the text it came from and every count
            // lies between 0 and kMaxCount.
            EXPECT_LE(r.m_strName.size(), text.size());
            EXPECT_GE(r.m_nCount, 0);
            EXPECT_LE(r.m_nCount, CAntStruct::kMaxCount);
        }
    }
}

TEST(AntTestLog, PeaksAndFrequencyText)
{
    const int16_t flat[4] = {5, 5, 5, 5};
    // With all samples equal, max and min sit at the same index and no frequency can be given.
    const TracePeaks p = FindPeaks(flat, 4);
    EXPECT_EQ(p.iMax, p.iMin);
    EXPECT_EQ(PeakFrequencyText(p, 0.005), "-");
    const int16_t wave[5] = {0, 900, 0, -700, 0};
    // Max 900 at index 1 and min -700 at index 3: a span of 1600.
    const TracePeaks w = FindPeaks(wave, 5);
    EXPECT_EQ(w.max - w.min, 1600);
    // A time per sample of zero gives "-".
    EXPECT_EQ(PeakFrequencyText(w, 0.0), "-");
    // Two samples apart at 2 steps x 0.0025 us: 10 ns, so 100 MHz.
    EXPECT_EQ(PeakFrequencyText(w, 0.005), "100");
    // An empty trace leaves max at 0.
    EXPECT_EQ(FindPeaks(wave, 0).max, 0);
}

// The antenna test on slot A, channel 1 of the simulated unit, logging into a temporary data folder.
struct AntFixture : ::testing::Test {
    // The default argument keeps the fixture default-constructible, as TEST_F needs, while every
    // test gets the quiet scene.
    explicit AntFixture(cusim::Config cfg = Quiet()) : env(std::move(cfg)) {}
    static cusim::Config Quiet()
    {
        cusim::Config cfg;
        cfg.scene = cusim::Scene{};  // the direct wave alone: its peak is the trace's
        return cfg;
    }
    void SetUp() override
    {
        ASSERT_TRUE(env.connected);
        // The base name makes the log "ants.txt" in the data folder, the path LogPath builds.
        env.ctl.state.m_strDefaultFileName = "ants";
        // The unit's own calibration, as connecting reads it.
        const auto fit = cusim::Config::DefaultSlots();
        // Slot 0's four ramp calibrations go into the measurement parameters, so the tests can
        // compute the same steps times calibration the model uses.
        for (int ramp = 0; ramp < 4; ++ramp)
            env.ctl.state.m_measParams.SetSysCal(0, ramp, fit[0].calibration[static_cast<size_t>(ramp)]);
    }
    std::string LogPath() const { return JoinPath(env.ctl.folder, "ants.txt"); }
    // Each call builds a new model over the same shared state and notifier, so a second model sees
    // what the first saved.
    AntTestModel Model() { return AntTestModel(env.ctl.state, Acquire(), &notices); }
    AntTestModel::Acquire Acquire()
    {
        // Each acquisition asks the simulated unit, through the application, for one trace of n
        // samples into d.
        return [this](int16_t* d, int n) { env.ctl.app.AcquireSingleTrace(d, n); };
    }
    // The parameters of slot 0, channel 0, which the model measures with.
    CMeasParam& Record() { return env.ctl.Param(0, 0); }
    std::vector<int16_t> LastSent()
    {
        // The newest trace the unit sent, or an empty vector when none was sent, so expected peaks
        // come from the exact samples measured.
        const auto sent = env.unit->SentTraces();
        return sent.empty() ? std::vector<int16_t>() : sent.back().samples;
    }

    SimEnv env;
    RecordingNotifier notices;
};

TEST_F(AntFixture, ASeriesIsLoggedAndContinuedAtTheNextOpening)
{
    AntTestModel m = Model();
    m.Init();
    // Init with no log file leaves Next disabled.
    EXPECT_FALSE(m.m_bNextEnabled);
    m.m_strAntenna = "ANT07";
    m.m_strCurTPlus = "12";
    // Two measurements of one antenna make one row with a count of 2.
    m.Measure();
    m.Measure();
    EXPECT_EQ(m.m_rows.size(), 1u);  // one antenna keeps one row
    // Next counts the name up, clears the last results and disables itself again.
    m.Next();
    EXPECT_EQ(m.m_strAntenna, "ANT08");
    EXPECT_FALSE(m.m_bNextEnabled);
    EXPECT_TRUE(m.m_strAmplitude.empty() && m.m_strFrequency.empty() && m.m_strDifference.empty());
    m.Measure();
    // The saved log must match the golden file byte for byte.
    ASSERT_TRUE(m.Save());
    const std::string log = Bytes(LogPath());
    EXPECT_EQ(test::CompareWithGolden(GPR_DIALOGS_DATA "/antenna_log.txt", log), "");

    // A new model over the same folder reads the saved rows back, with the last antenna's name and
    // Next enabled.
    AntTestModel again = Model();
    again.Init();
    ASSERT_EQ(again.m_rows.size(), 2u);
    EXPECT_EQ(again.m_rows[0].m_nCount, 2);
    EXPECT_EQ(again.m_rows[1].m_nCount, 1);
    EXPECT_EQ(again.m_strAntenna, "ANT08");  // without the width's blanks
    EXPECT_EQ(again.m_nTraceNo, 1);
    EXPECT_TRUE(again.m_bNextEnabled);
    ASSERT_TRUE(again.Save());
    EXPECT_EQ(Bytes(LogPath()), log);  // read back and saved again: the same bytes
}

TEST_F(AntFixture, DifferenceIsThePeakShiftAgainstTheReference)
{
    AntTestModel m = Model();
    m.Init();
    m.m_bReference = true;
    m.m_strAntenna = "REF";
    m.Measure();
    // Expected peaks come from the samples the unit sent, over the record's sample count.
    const TracePeaks refPeaks = FindPeaks(LastSent().data(), Record().m_nSamples);
    EXPECT_EQ(m.m_strRefDifference, std::to_string(refPeaks.iMax));
    EXPECT_EQ(m.m_strRefAmplitude, std::to_string(refPeaks.max - refPeaks.min));
    // The time per sample is frequency steps times the ramp's calibration; it must be positive for
    // a frequency to be given.
    const double stepsTimesCal = Record().m_nFreqSteps * env.ctl.state.m_measParams.SysCal(0, Record().m_nRampIndex);
    ASSERT_GT(stepsTimesCal, 0.0);
    EXPECT_EQ(m.m_strRefFrequency, PeakFrequencyText(refPeaks, stepsTimesCal));

    m.Next();
    // Raising the signal position by three times the frequency steps shifts the peak so that the
    // difference against the reference reads "3".
    Record().m_nSignalPos = static_cast<uint16_t>(Record().m_nSignalPos + 3 * Record().m_nFreqSteps);
    m.Measure();
    EXPECT_EQ(m.m_strDifference, "3");
    EXPECT_EQ(m.m_rows.back().m_bRef, 0);
    EXPECT_EQ(m.m_strRefDifference, std::to_string(refPeaks.iMax));  // the reference stays
}

TEST_F(AntFixture, ASilentUnitGivesTheClearedTrace)
{
    // The unit stops answering trace requests.
    env.unit->InjectFault({.kind = cusim::Fault::NoAnswer, .value = 5, .command = CMD_REQUEST_TRACE});
    AntTestModel m = Model();
    m.Init();
    m.Measure();
    // The cleared trace is flat: a span of 0 and, as with equal samples, "-" for the frequency.
    EXPECT_EQ(m.m_strAmplitude, "0");
    EXPECT_EQ(m.m_strFrequency, "-");
}

// The base name is any name without "/": its tab and line break would split every row of the log.
TEST_F(AntFixture, ABaseNameWithATabGivesALogThatReadsBackRowForRow)
{
    // The name holds a tab, a CR and a LF.
    env.ctl.state.m_strDefaultFileName = "line\t7\r\nb";
    AntTestModel m = Model();
    m.Init();
    m.m_strAntenna = "ANT1";
    m.Measure();
    // Next makes "ANT2", measured twice, so the reloaded rows have counts 1 and 2.
    m.Next();
    m.Measure();
    m.Measure();
    ASSERT_TRUE(m.Save());
    const std::string log = Bytes(m.LogPath());
    const auto back = AntTestModel::LoadLog(m.LogPath());
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[0].m_nCount, 1);
    EXPECT_EQ((*back)[1].m_nCount, 2);
    EXPECT_EQ((*back)[1].m_strName, "    ANT2");
    // Every row line has its fourteen columns, the file name first.
    size_t lines = 0;
    // Rows start after the first blank line, which ends the header, and each must end in CR LF.
    for (size_t p = log.find("\r\n\r\n") + 4; p < log.size(); ++lines) {
        const size_t e = log.find("\r\n", p);
        ASSERT_NE(e, std::string::npos);
        const std::string line = log.substr(p, e - p);
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 13) << line;
        // The first column is the base name up to its line break with the tab left out, padded to
        // eight characters: "line7" gets three blanks.
        EXPECT_EQ(line.substr(0, line.find('\t')), "   line7") << line;
        p = e + 2;
    }
    EXPECT_EQ(lines, 2u);
}

TEST_F(AntFixture, ALogPathTakenByAFolderIsReportedAndTheRowsStay)
{
    // A folder at the log's path leaves no file that could be opened for writing.
    fs::create_directory(LogPath());
    AntTestModel m = Model();
    m.Init();
    m.Measure();
    // Save reports the failure once and keeps the measured row in memory.
    EXPECT_FALSE(m.Save());
    ASSERT_EQ(notices.Count(), 1u);
    EXPECT_EQ(notices.Notices()[0].text, "Can't save data in " + LogPath());
    EXPECT_EQ(notices.Notices()[0].caption, "Error");
    EXPECT_EQ(m.m_rows.size(), 1u);
}

TEST_F(AntFixture, CloseAsksWithNoAsDefaultAndWritesNothing)
{
    Record().m_nSamples = 4096;  // a damaged settings file
    CAntTest dlg(nullptr, env.ctl.state, env.ctl.app, &notices);
    dlg.show();
    dlg.OnMeasure();
    // The trace holds 2048 samples even though the record asks for 4096.
    EXPECT_EQ(dlg.Model().m_trace.m_nCount, 2048);
    // The first question is answered No, the second Yes.
    notices.ScriptAnswers({Answer::No, Answer::Yes});
    dlg.reject();
    // reject asks first; the No keeps the dialog open.
    EXPECT_TRUE(dlg.isVisible());
    QTest::keyClick(&dlg, Qt::Key_Escape);
    // Escape asks again, and the Yes closes it.
    EXPECT_FALSE(dlg.isVisible());
    ASSERT_EQ(notices.Count(), 2u);
    const Notice ask = notices.Notices()[0];
    EXPECT_EQ(ask.text, "Do you want to end the test?");
    EXPECT_EQ(ask.buttons, Buttons::YesNo);
    EXPECT_EQ(ask.icon, Icon::Question);
    EXPECT_EQ(ask.defaultAnswer, Answer::No);
    // Closing never saves: no log exists after the measurement.
    EXPECT_FALSE(fs::exists(LogPath()));
}

// A long series: the log is read whole, and Save appends to it.
TEST_F(AntFixture, ALogOfFiveMegabytesIsReadWholeAndSaveKeepsEveryRow)
{
    // Header and blank line as the program writes them, then rows until the text reaches 5 MiB (5
    // << 20 = 5,242,880 bytes).
    std::string text = std::string(AntTestModel::kLogHeader) + "\r\n\r\n";
    int rows = 0;
    // rows counts the lines added; totals run from 1, names cycle from ANT00 to ANT99, and each
    // comment carries its row number.
    for (long long total = 1; text.size() < (5u << 20); ++total, ++rows)
        text += CFormat("    ants\t    \t          \t        \t%5lld\t   ANT%02d\t  12\t  11\tRef\t   3\t       250\t"
                        "40000\t  31\tline %d\r\n",
                        total, rows % 100, rows);
    WriteFile(LogPath(), text);
    AntTestModel m = Model();
    m.Init();
    ASSERT_EQ(m.m_rows.size(), static_cast<size_t>(rows));
    // The last row read is the last row written.
    EXPECT_EQ(m.m_rows.back().m_strComment, CFormat("line %d", rows - 1));
    m.Next();
    m.Measure();
    ASSERT_TRUE(m.Save());
    const auto back = AntTestModel::LoadLog(LogPath());
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), static_cast<size_t>(rows) + 1);
    // Save appends: the original text is an unchanged prefix of the new file.
    EXPECT_EQ(ReadFileBytes(LogPath()).substr(0, text.size()), text);
}

TEST_F(AntFixture, ALogThatCannotBeReadIsNeverOverwritten)
{
    ASSERT_EQ(mkfifo(LogPath().c_str(), 0600), 0);  // something at the log's name that is no file
    // A reader, so that a writer's open could never block the test.
    const int reader = ::open(LogPath().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    AntTestModel m = Model();
    m.Init();
    // The FIFO yields no rows.
    EXPECT_TRUE(m.m_rows.empty());
    m.Measure();
    // Save refuses rather than writing over a log it could not read, and reports the path.
    EXPECT_FALSE(m.Save());
    ASSERT_EQ(notices.Count(), 1u);
    EXPECT_EQ(notices.Notices()[0].text, "Can't save data in " + LogPath());
    // The FIFO is still there afterwards.
    EXPECT_EQ(fs::status(LogPath()).type(), fs::file_type::fifo);
    ::close(reader);
}

// Counts and indexes of an edited log stay in the ranges the program writes; a comment ending in CRs reads
// and saves the same every time.
TEST_F(AntFixture, EditedCountsIndexesAndTrailingCrsAreKeptSound)
{
    // The first row has a negative total, the lowest int as difference and four CRs after its
    // comment; the second a total six below the int maximum and three CRs.
    WriteFile(LogPath(), std::string(AntTestModel::kLogHeader) +
                             "\r\n\r\n"
                             "x\t\t\t\t-5\tRef\t1\t2\t   REF\t3\t100\t50\t-2147483648\tc\r\r\r\r\n"
                             "x\t\t\t\t2147483642\t   ANT\t1\t2\tRef\t3\t100\t50\t0\tnote\r\r\r\n");
    AntTestModel m = Model();
    m.Init();
    ASSERT_EQ(m.m_rows.size(), 2u);
    // The first row's count comes back as 0 and the trace number is capped at kMaxCount.
    EXPECT_EQ(m.m_rows[0].m_nCount, 0);
    EXPECT_EQ(m.m_nTraceNo, CAntStruct::kMaxCount);
    m.Measure();  // the last antenna's count goes on from the kept count
    EXPECT_EQ(m.m_nTraceNo, CAntStruct::kMaxCount);
    EXPECT_EQ(m.m_rows.size(), 3u);
    // The expected difference is the new trace's peak index.
    const int peak = FindPeaks(m.m_trace.m_pSamples, m.m_trace.m_nCount).iMax;
    EXPECT_EQ(m.m_strDifference, CFormat("%d", peak));  // against a reference index of 0, not -2^31
    ASSERT_TRUE(m.Save());
    const std::string first = ReadFileBytes(LogPath());
    // The trailing CRs are not written back.
    EXPECT_EQ(first.find("\r\r"), std::string::npos);
    AntTestModel again = Model();
    again.Init();
    ASSERT_TRUE(again.Save());
    // A second read and save gives identical bytes.
    EXPECT_EQ(ReadFileBytes(LogPath()), first);
}

TEST_F(AntFixture, MeasureDoesNothingWhileMeasuring)
{
    AntTestModel m = Model();
    m.Init();
    // While the state says a measurement runs, Measure must return without acquiring.
    env.ctl.state.m_bMeasuring = true;
    const size_t sent = env.unit->SentTraces().size();
    m.Measure();
    // Cleared straight after the call, before the checks.
    env.ctl.state.m_bMeasuring = false;
    // No row, no trace number and no trace sent.
    EXPECT_TRUE(m.m_rows.empty());
    EXPECT_EQ(m.m_nTraceNo, 0);
    EXPECT_EQ(env.unit->SentTraces().size(), sent);
}

}  // namespace
}  // namespace gpr
