// The ".rad" header: its 38 lines, reading back, and the exchange with the parameters.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <random>

#include "store_fixture.h"

namespace gpr {
namespace {

using namespace gpr::test;

// The example channel: 512 samples, 60 steps, the default calibration, raw signal position 40000.
const char kGolden[] =
    "SAMPLES:512\r\n"
    "FREQUENCY:7174.629883\r\n"
    "FREQUENCY STEPS:60\r\n"
    "SIGNAL POSITION:59.317805\r\n"
    "RAW SIGNAL POSITION:40000\r\n"
    "DISTANCE FLAG:1\r\n"
    "TIME FLAG:0\r\n"
    "PROGRAM FLAG:0\r\n"
    "EXTERNAL FLAG:0\r\n"
    "TIME INTERVAL: 0.000000\r\n"
    "DISTANCE INTERVAL: 0.020000\r\n"
    "OPERATOR:_\r\n"
    "CUSTOMER:_\r\n"
    "SITE:_\r\n"
    "ANTENNAS:_\r\n"
    "ANTENNA ORIENTATION:NOT VALID FIELD\r\n"
    "ANTENNA SEPARATION: 0.200000\r\n"
    "COMMENT:\r\n"
    "TIMEWINDOW:71.362560\r\n"
    "STACKS:2\r\n"
    "STACK EXPONENT:1\r\n"
    "STACKING TIME:0.010240\r\n"
    "LAST TRACE:0\r\n"
    "STOP POSITION:  0.000000\r\n"
    "SYSTEM CALIBRATION:0.0000023230\r\n"
    "START POSITION:0.000000\r\n"
    "SHORT FLAG:1\r\n"
    "INTERMEDIATE FLAG:0\r\n"
    "LONG FLAG:0\r\n"
    "PREPROCESSING:0\r\n"
    "HIGH:0\r\n"
    "LOW:0\r\n"
    "FIXED INCREMENT:0.300000\r\n"
    "FIXED MOVES UP:0\r\n"
    "FIXED MOVES DOWN:1\r\n"
    "FIXED POSITION:0.000000\r\n"
    "WHEEL CALIBRATION:442.700000\r\n"
    "POSITIVE DIRECTION:1\r\n";

// Sets the first locale from this list that the system has, so number formatting and parsing run
// under a decimal comma; active stays false when none is installed.
class CommaLocale {
public:
    // Stops at the first name std::setlocale accepts, because that call returns null for a locale
    // it cannot set.
    CommaLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
            if (std::setlocale(LC_ALL, name)) {
                active = true;
                break;
            }
    }
    // Goes back to the "C" locale even when no set succeeded, so later tests format numbers with a
    // decimal point.
    ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
    bool active = false;
};

// Matching "\r\n" plus the key finds only keys after the first line, so SAMPLES can't be looked
// up; an absent key gives an empty string. For "A:1\r\nB:2\r\n" and "B:", at becomes 5, the next
// break is at 8, and the result is "B:2".
std::string LineOf(const std::string& text, const std::string& key) {
    size_t at = text.find("\r\n" + key);
    if (at == std::string::npos) return {};
    at += 2;
    return text.substr(at, text.find("\r\n", at) - at);
}

// A header with only the sample count set must produce exactly kGolden, so every other line comes
// from CRadHeader's own defaults; the check is repeated under a comma locale.
TEST(StoreHeader, ExampleChannelIsWrittenAsGoldenBytesInAnyLocale) {
    TempDir dir;
    CRadHeader h;
    h.m_nSamples = 512;
    h.m_strRadPath = dir.File("a.rad");
    ASSERT_EQ(h.Write(0, 0), 0);
    EXPECT_EQ(ReadFileBytes(h.m_strRadPath), kGolden);

    CommaLocale comma;
    // The skip comes after the first comparison, so the C-locale check still counts on machines
    // without a comma locale.
    if (!comma.active) GTEST_SKIP() << "no comma-decimal locale installed";
    ASSERT_EQ(h.Write(0, 0), 0);
    EXPECT_EQ(ReadFileBytes(h.m_strRadPath), kGolden);
    // Parsing the golden text and formatting it again must give the same bytes, which also checks
    // the reader under the comma locale.
    CRadHeader back;
    back.ParseText(kGolden);
    EXPECT_EQ(back.Format(), kGolden);
}

// The cases fit floor(log2) of the count read as a signed 16-bit value, with zero and negatives
// giving 0: 100 lies between 64 and 128 and gives 6; 40000 wraps negative and gives 0; 65540 wraps
// to 4 and gives 2.
TEST(StoreHeader, StackExponent) {
    for (auto [stacks, exponent] : {std::pair{1, 0}, {2, 1}, {256, 8}, {100, 6}, {0, 0}, {-4, 0}, {40000, 0},
                                    {32767, 14}, {65536 + 4, 2}})
        EXPECT_EQ(StackExponent(stacks), exponent) << stacks;
}

// Triggers 0x00 to 0x7F write a distance file, 0x80 to 0xFE a time file and 0xFF a program file;
// the interval goes on the time line only for time files, and a program file writes it on the
// distance line.
TEST(StoreHeader, TriggerClassesChooseFlagsAndIntervalLines) {
    struct Case {
        uint8_t trigger;
        const char *distance, *time, *program, *timeInterval, *distanceInterval;
    } cases[] = {
        {0x00, "1", "0", "0", " 0.000000", " 0.500000"}, {0x7F, "1", "0", "0", " 0.000000", " 0.500000"},
        {0x80, "0", "1", "0", " 0.500000", " 0.000000"}, {0xFE, "0", "1", "0", " 0.500000", " 0.000000"},
        {0xFF, "0", "0", "1", " 0.000000", " 0.500000"},
    };
    for (const Case& c : cases) {
        CRadHeader h;
        h.m_nTrigger = c.trigger;
        h.m_dInterval = 0.5;
        const std::string text = h.Format();
        // Labels any failure in this round with the trigger number.
        SCOPED_TRACE(static_cast<int>(c.trigger));
        EXPECT_EQ(LineOf(text, "DISTANCE FLAG:"), std::string("DISTANCE FLAG:") + c.distance);
        EXPECT_EQ(LineOf(text, "TIME FLAG:"), std::string("TIME FLAG:") + c.time);
        EXPECT_EQ(LineOf(text, "PROGRAM FLAG:"), std::string("PROGRAM FLAG:") + c.program);
        EXPECT_EQ(LineOf(text, "TIME INTERVAL:"), std::string("TIME INTERVAL:") + c.timeInterval);
        EXPECT_EQ(LineOf(text, "DISTANCE INTERVAL:"), std::string("DISTANCE INTERVAL:") + c.distanceInterval);
        // Read back, the classes come out the same.
        CRadHeader back;
        back.ParseText(text);
        // Reading back gives only the class values 0, 0x80 or 0xFF, so a written 0x7F returns as 0
        // and 0xFE as 0x80.
        uint8_t expect = c.trigger == 0xFF ? 0xFF : c.trigger >= 0x80 ? 0x80 : 0;
        EXPECT_EQ(back.m_nTrigger, expect);
        EXPECT_DOUBLE_EQ(back.m_dInterval, 0.5);
    }
}

// In a distance file, the number after the first '=' in the comment becomes the trigger. The cases
// fit taking the low byte of a saturating parse: 300 is 0x12C, giving 44; -1 gives 255; overlong
// values clamp to the long limits, whose low bytes are 255 and 0. No digits gives 0.
TEST(StoreHeader, CommentCarriesTheWheelPresetOfADistanceFile) {
    struct Case {
        const char* comment;
        int trigger;
    } cases[] = {{"4=2", 2}, {"a=300", 44}, {"x=-1", 255}, {"=", 0}, {"no sign", 0}, {"= 7", 7},
                 {"=+9", 9}, {"=99999999999999999999", 255}, {"=-99999999999999999999", 0}, {"=1=2", 1}};
    for (const Case& c : cases) {
        CRadHeader h;
        h.ParseText(std::string("DISTANCE FLAG:1\nDISTANCE INTERVAL:0.25\nCOMMENT:") + c.comment + "\n");
        EXPECT_EQ(h.m_nTrigger, c.trigger) << c.comment;
        EXPECT_STREQ(h.m_szComment, c.comment);
        EXPECT_DOUBLE_EQ(h.m_dInterval, 0.25);
    }
    // In a time file, the comment's number is ignored and the trigger is the time class 0x80.
    CRadHeader time;
    time.ParseText("TIME FLAG:1\nTIME INTERVAL:2\nCOMMENT:a=3\n");
    EXPECT_EQ(time.m_nTrigger, 0x80);
    EXPECT_DOUBLE_EQ(time.m_dInterval, 2.0);
}

// A separation of 0.005 is raised to 0.1. A zero calibration is recomputed from steps and
// frequency, even though FREQUENCY comes after it, so this repair runs after every line is read.
TEST(StoreHeader, ReadingRepairsSeparationAndCalibration) {
    CRadHeader h;
    h.ParseText("ANTENNA SEPARATION:0.005\r\nSYSTEM CALIBRATION:0\r\nFREQUENCY STEPS:60\r\nFREQUENCY:7174.63\r\n");
    EXPECT_FLOAT_EQ(h.m_fAntSeparation, 0.1f);
    EXPECT_NEAR(h.m_dSysCal, 2.323e-6, 1e-10);
    // Exact equality requires the product and quotient to be done in float and then widened:
    // 1/(60*7174.63) is about 2.323e-6.
    EXPECT_EQ(h.m_dSysCal, static_cast<double>(1.0f / (60.0f * 7174.63f)));
}

// Lines that are absent leave their fields untouched, and flag lines without an interval line keep
// the old interval.
TEST(StoreHeader, MissingLinesKeepWhatTheHeaderHeld) {
    CRadHeader h;
    SetHeaderText(h.m_szAntennas, "Old antenna");
    h.m_dInterval = 0.75;
    h.m_nRamp = 2;
    h.m_nSamples = 256;
    // SHORT FLAG:0 leaves the ramp at 2, so only a flag set to 1 changes it.
    h.ParseText("DISTANCE FLAG:1\nPROGRAM FLAG:0\nSHORT FLAG:0\n");
    EXPECT_STREQ(h.m_szAntennas, "Old antenna");
    EXPECT_DOUBLE_EQ(h.m_dInterval, 0.75);
    EXPECT_EQ(h.m_nRamp, 2);
    EXPECT_EQ(h.m_nSamples, 256);
    // PROGRAM FLAG:1 alone gives 0xFF, and INTERMEDIATE FLAG:1 gives ramp 1.
    h.ParseText("PROGRAM FLAG:1\nINTERMEDIATE FLAG:1\n");
    EXPECT_EQ(h.m_nTrigger, 0xFF);
    EXPECT_DOUBLE_EQ(h.m_dInterval, 0.75);
    EXPECT_EQ(h.m_nRamp, 1);
}

// Each text field holds at most 80 bytes. A cut never splits a UTF-8 character: 26 three-byte euro
// signs fill 78 bytes, and the 27th would cross 80. An overlong COMMENT line must not disturb the
// SAMPLES line after it.
TEST(StoreHeader, LongLinesAndTextsAreCutSafely) {
    CRadHeader h;
    std::string euro;
    for (int i = 0; i < 34; ++i) euro += "\xE2\x82\xAC";  // 102 bytes
    std::string e2;
    for (int i = 0; i < 50; ++i) e2 += "\xC3\xA9";  // 100 bytes
    h.ParseText("COMMENT:" + std::string(300, 'a') + "\r\nSAMPLES:77\r\nSITE:" + euro + "\r\nOPERATOR:" + e2 +
                "\r\nCUSTOMER:" + std::string(200, ' ') + "x\r\nSTACKS:" + std::string(300, '9') + "\r\n");
    EXPECT_EQ(std::string(h.m_szComment), std::string(80, 'a'));
    EXPECT_EQ(h.m_nSamples, 77);
    EXPECT_EQ(std::string(h.m_szSite), euro.substr(0, 78));
    EXPECT_EQ(std::string(h.m_szOperator), e2.substr(0, 80));
    EXPECT_EQ(std::string(h.m_szCustomer), std::string(80, ' '));
    // Three hundred nines saturate to INT32_MAX instead of wrapping.
    EXPECT_EQ(h.m_nStacks, INT32_MAX);
}

// Bare LF line ends parse the same as CRLF, and formatting the parsed result gives back the CRLF
// source exactly.
TEST(StoreHeader, LfAndCrLfFilesReadTheSame) {
    CRadHeader src;
    src.m_nSamples = 300;
    src.m_nTrigger = 0x80;
    src.m_dInterval = 1.5;
    src.m_nRamp = 1;
    SetHeaderText(src.m_szSite, "Field 3");
    const std::string crlf = src.Format();
    std::string lf;
    for (char c : crlf)
        if (c != '\r') lf += c;
    CRadHeader a, b;
    a.ParseText(crlf);
    b.ParseText(lf + "LAST TRACE:0");  // a last line without a line end counts
    EXPECT_EQ(a.Format(), b.Format());
    EXPECT_EQ(a.Format(), crlf);
}

// Read returns 5 both for a missing file and for a path that names a folder, and leaves the fields
// as they were.
TEST(StoreHeader, ReadOfAMissingFileLeavesTheHeader) {
    TempDir dir;
    CRadHeader h;
    h.m_nSamples = 9;
    h.m_strRadPath = dir.File("none.rad");
    EXPECT_EQ(h.Read(), 5);
    EXPECT_EQ(h.m_nSamples, 9);
    h.m_strRadPath = dir.Path();
    EXPECT_EQ(h.Read(), 5);
}

// The write hook fails with ENOSPC once more than 200 bytes have gone out, which is shorter than
// the header, so the rewrite breaks partway. Write must then return 6, the old bytes must remain
// and no extra file may be left in the folder.
TEST(StoreHeader, AFailedRewriteKeepsTheOldFile) {
    TempDir dir;
    WriteFnGuard guard;
    CRadHeader h;
    h.m_nSamples = 512;
    h.m_strRadPath = dir.File("a.rad");
    ASSERT_EQ(h.Write(0, 0), 0);
    h.m_nLastTrace = 1234;
    size_t written = 0;
    TextWriter::SetWriteFunctionForTest([&written](int fd, const void* d, size_t n) -> long {
        if (written + n > 200) {
            errno = ENOSPC;
            return -1;
        }
        written += n;
        return ::write(fd, d, n);
    });
    EXPECT_EQ(h.Write(0, 0), 6);
    // The hook is cleared before the file is read back, so the check itself is not cut short.
    TextWriter::SetWriteFunctionForTest(nullptr);
    EXPECT_EQ(ReadFileBytes(h.m_strRadPath), kGolden);
    EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"a.rad"});  // no temporary left

    // A file in place of the parent folder, and then an empty path, must both fail with 6.
    WriteText(dir.File("folder"), "a file where the folder should be");
    h.m_strRadPath = dir.File("folder/a.rad");
    EXPECT_EQ(h.Write(0, 0), 6);
    h.m_strRadPath.clear();
    EXPECT_EQ(h.Write(0, 0), 6);
}

// The fixture gives the header a file-less parameter set and a context. The view-only callback
// reads the member through this, so a test can change viewOnly later. Slot 2 holds calibration
// 2.5e-6 for ramp 1 and 4e-6 for ramp 0, and its two channels use different ramps.
class HeaderParamsTest : public ::testing::Test {
protected:
    HeaderParamsTest() : set(CMeasParamSet::NoFiles{}) {
        ctx.params = &set;
        ctx.isViewOnly = [this] { return viewOnly; };
        h.m_pHeaderCtx = &ctx;
        h.m_strRadPath = dir.File("h.rad");
        set.SetSysCal(2, 1, 2.5e-6);
        set.SetSysCal(2, 0, 4e-6);
        CMeasParam& p0 = set.m_param[2][0];
        p0.m_strName = "Channel zero";
        p0.m_nSamples = 512;
        p0.m_nFreqSteps = 40;
        p0.m_nStacks = 8;
        p0.m_nRampIndex = 1;
        p0.m_nSignalPos = 1000;
        p0.m_fAntSeparation = 0.5f;
        p0.m_dDistInterval = 0.05;
        p0.m_dTimeInterval = 0.3;
        CMeasParam& p1 = set.m_param[2][1];
        p1.m_strName = "Channel one " + std::string(90, 'n');
        p1.m_nSamples = 1024;
        p1.m_nFreqSteps = 10;
        p1.m_nStacks = 64;
        p1.m_nRampIndex = 0;
        p1.m_nSignalPos = 2000;
        p1.m_fAntSeparation = 0.25f;
        p1.m_dDistInterval = 0.5;
        p1.m_dTimeInterval = 3.0;
    }
    TempDir dir;
    bool viewOnly = false;
    CMeasParamSet set;
    RadarDataContext ctx;
    CRadHeader h;
};

// Samples, steps, stacks, ramp and the distance interval come from channel zero; the signal
// position, separation and name come from channel 1. The calibration follows channel zero's ramp
// 1: 1/(40*2.5e-6) gives a frequency of 10000.
TEST_F(HeaderParamsTest, SecondChannelTakesTheSlotValuesFromChannelZero) {
    set.AddWheel(CWheel("w", 1000.0, -1));
    set.m_nTrigType = 0;
    h.FillFromParams(2, 1);
    EXPECT_EQ(h.m_nSamples, 512);
    EXPECT_EQ(h.m_nFreqSteps, 40);
    EXPECT_EQ(h.m_nStacks, 8);
    EXPECT_EQ(h.m_nRamp, 1);
    EXPECT_DOUBLE_EQ(h.m_dSysCal, 2.5e-6);
    EXPECT_DOUBLE_EQ(h.m_dInterval, 0.05);
    EXPECT_EQ(h.m_nRawSignalPos, 2000);
    EXPECT_FLOAT_EQ(h.m_fAntSeparation, 0.25f);
    EXPECT_EQ(std::string(h.m_szAntennas), ("Channel one " + std::string(90, 'n')).substr(0, 80));
    EXPECT_DOUBLE_EQ(h.m_dWheelCal, 1000.0);
    EXPECT_EQ(h.m_nPosDirection, -1);
    EXPECT_FLOAT_EQ(h.m_fFrequency, static_cast<float>(1.0 / (40 * 2.5e-6)));
}

// A trigger type that has no wheel falls back to 442.7 and direction 1. A ramp outside the table
// keeps its index but gives calibration 0 and frequency 1, so nothing divides by zero.
TEST_F(HeaderParamsTest, WheelOutOfRangeRampOutOfTableAndTimeTrigger) {
    set.m_nTrigType = 5;  // no such wheel
    set.m_param[2][0].m_nRampIndex = 4;
    h.FillFromParams(2, 0);
    EXPECT_DOUBLE_EQ(h.m_dWheelCal, 442.7);
    EXPECT_EQ(h.m_nPosDirection, 1);
    EXPECT_EQ(h.m_dSysCal, 0.0);
    EXPECT_EQ(h.m_fFrequency, 1.0f);
    EXPECT_EQ(h.m_nRamp, 4);

    // Under the time trigger, the interval is the time interval and the wheel fields are zeroed.
    set.m_nTrigType = 0x80;
    h.FillFromParams(2, 0);
    EXPECT_DOUBLE_EQ(h.m_dInterval, 0.3);
    EXPECT_EQ(h.m_dWheelCal, 0.0);
    EXPECT_EQ(h.m_nPosDirection, 0);
    h.FillFromParams(9, 0);  // no such slot: nothing changes
    EXPECT_DOUBLE_EQ(h.m_dInterval, 0.3);
}

// A calibration of zero or below is written as the wheel's usable calibration, which formats as
// 442.7.
TEST_F(HeaderParamsTest, AWheelOfNoCalibrationIsWrittenAsTheOneTheUnitIsProgrammedWith) {
    for (double cal : {0.0, -5.0}) {
        set.m_wheels.clear();
        set.AddWheel(CWheel("w", cal, 1));
        set.m_nTrigType = 0;
        h.FillFromParams(2, 0);
        EXPECT_DOUBLE_EQ(h.m_dWheelCal, set.WheelAt(0)->UsableCalibration()) << cal;
        EXPECT_NE(h.Format().find("WHEEL CALIBRATION:442.700000\r\n"), std::string::npos) << cal;
    }
}

// Text after a pasted line break is dropped, so the name can't start a second SAMPLES line.
TEST_F(HeaderParamsTest, APastedLineBreakInAPresetNameAddsNoKey) {
    set.m_param[2][0].m_strName = "x\r\nSAMPLES:9999";
    h.FillFromParams(2, 0);
    const std::string text = h.Format();
    EXPECT_NE(text.find("\r\nANTENNAS:x\r\n"), std::string::npos);
    EXPECT_EQ(text.find("9999"), std::string::npos);
    CRadHeader back;
    back.ParseText(text);
    EXPECT_EQ(back.m_nSamples, 512);
}

// Once the file holds traces, a rewrite keeps its old sample count of 512 even though the
// parameters now say 1024, and LAST TRACE stays 10.
TEST_F(HeaderParamsTest, RewriteKeepsTheStrideOfAFileHoldingTraces) {
    h.FillFromParams(2, 0);
    h.m_nLastTrace = 10;
    set.m_param[2][0].m_nSamples = 1024;
    ASSERT_EQ(h.Write(2, 0), 0);
    EXPECT_EQ(h.m_nSamples, 512);
    EXPECT_EQ(LineOf(ReadFileBytes(h.m_strRadPath), "LAST TRACE:"), "LAST TRACE:10");
}

// When viewing, Write saves the header as it stands; otherwise it first refills the header from
// the slot's parameters.
TEST_F(HeaderParamsTest, ViewingWritesTheHeaderUnchanged) {
    viewOnly = true;
    h.m_nSamples = 77;
    ASSERT_EQ(h.Write(2, 0), 0);
    EXPECT_EQ(h.m_nSamples, 77);
    viewOnly = false;
    ASSERT_EQ(h.Write(2, 0), 0);
    EXPECT_EQ(h.m_nSamples, 512);
}

// Samples are stored as uint16, so 70000 becomes 4464. LONG FLAG selects ramp 2, the calibration
// goes to slot 3 at ramp 2, and the time flag sets the trigger type to 0x80.
TEST_F(HeaderParamsTest, ApplyCopiesIntoTheParameters) {
    h.ParseText("SAMPLES:70000\nFREQUENCY STEPS:12\nSTACKS:4\nLONG FLAG:1\nSYSTEM CALIBRATION:0.000003\n"
                "TIME FLAG:1\nTIME INTERVAL:0.4\nANTENNA SEPARATION:0.3\n");
    EXPECT_TRUE(h.ApplyToParams(3, 1));
    const CMeasParam& p = set.m_param[3][1];
    EXPECT_EQ(p.m_nSamples, static_cast<uint16_t>(70000));
    EXPECT_EQ(p.m_nFreqSteps, 12);
    EXPECT_EQ(p.m_nStacks, 4);
    EXPECT_EQ(p.m_nRampIndex, 2);
    EXPECT_DOUBLE_EQ(p.m_dTimeInterval, 0.4);
    EXPECT_FLOAT_EQ(p.m_fAntSeparation, 0.3f);
    EXPECT_EQ(set.m_nTrigType, 0x80);
    EXPECT_DOUBLE_EQ(set.SysCal(3, 2), 3e-6);
    // A ramp outside the table, or slot 8, still returns true.
    h.m_nRamp = 200;  // out of the table: the calibration is not stored anywhere
    EXPECT_TRUE(h.ApplyToParams(3, 1));
    EXPECT_TRUE(h.ApplyToParams(8, 0));
}

// The fixed seed makes the 3000 mutated headers the same on every run. Each round applies 1 to 20
// inserts, deletes, digit runs or byte changes, then checks that every text field stays within 80
// bytes and that the output still has at least three bytes for each of the 38 lines.
TEST(StoreHeader, MutatedHeadersReadWithoutHarm) {
    std::mt19937 rng(4);
    const std::string seed = std::string(kGolden) + "COMMENT:x=12\r\n";
    for (int round = 0; round < 3000; ++round) {
        std::string text = seed;
        int edits = 1 + static_cast<int>(rng() % 20);
        for (int e = 0; e < edits; ++e) {
            size_t at = rng() % (text.size() + 1);
            switch (rng() % 4) {
                case 0: text.insert(at, 1, static_cast<char>(rng())); break;
                case 1: if (at < text.size()) text.erase(at, 1 + rng() % 8); break;
                case 2: text.insert(at, std::string(rng() % 400, static_cast<char>('0' + rng() % 10))); break;
                default: if (at < text.size()) text[at] = static_cast<char>(rng()); break;
            }
        }
        CRadHeader h;
        h.ParseText(text);
        for (const char* f : {h.m_szComment, h.m_szSite, h.m_szAntennas, h.m_szOperator, h.m_szCustomer})
            ASSERT_LE(std::strlen(f), 80u);
        std::string again = h.Format();
        ASSERT_GE(again.size(), 38u * 3);
    }
}

}  // namespace
}  // namespace gpr
