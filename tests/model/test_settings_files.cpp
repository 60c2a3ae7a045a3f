/*
 * Tests how CMeasParamSet writes and reads its four settings files in one folder: the exact bytes
 * it writes, round trips, how it reads malformed or oversized values, and how it reports failed
 * loads and saves. Each test gets a fresh temporary folder and a recording notifier, so the
 * message boxes a set raises can be counted and inspected. A set saves all four files when it is
 * destroyed. SaveAll and most tests write files that way, and a following constructor on the same
 * folder reads them back. Write failures are produced by swapping TextWriter's write function for
 * one that fails with ENOSPC.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "model/meas_param.h"
#include "platform/notifier.h"
#include "platform/text_file.h"
#include "recording_notifier.h"
#include "resources/string_ids.h"
#include "temp_dir.h"

using namespace gpr;
using gpr::test::ReadFileBytes;
using gpr::test::TempDir;

namespace {

// Installs a RecordingNotifier for its own lifetime. `old` is initialised before the constructor
// body runs, so it captures the previous notifier before SetNotifier replaces it, and the
// destructor puts that notifier back.
struct ScopedNotifier {
    RecordingNotifier rec;
    Notifier* old = GetNotifier();
    ScopedNotifier() { SetNotifier(&rec); }
    ~ScopedNotifier() { SetNotifier(old); }
};

// A folder for the four files, with message boxes recorded.
class SettingsFiles : public ::testing::Test {
protected:
    // Member order matters: `folder` is built from `dir`, so `dir` comes first. Sets created
    // inside a test body are destroyed before `notes`, so the notices from their exit saves are
    // still recorded.
    TempDir dir;
    ScopedNotifier notes;
    std::string folder = dir.File("Drovanik");

    std::string PathOf(const std::string& name) const { return folder + "/" + name; }
    // Creates the folder on demand, so a test can lay down files before any set has touched it.
    // The binary stream writes the bytes exactly, CRs included.
    void Put(const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories(folder);
        std::ofstream(PathOf(name), std::ios::binary) << bytes;
    }
    std::string Get(const std::string& name) const { return ReadFileBytes(PathOf(name)); }
    // Writes the four files with the contents of a set as `fill` leaves it.
    void SaveAll(const std::function<void(CMeasParamSet&)>& fill) {
        // Constructing on the folder loads whatever files exist. The four files are written only
        // when `set` is destroyed at the end of this function, so they hold the values that `fill`
        // left.
        CMeasParamSet set(folder);
        fill(set);
    }
};

// Drops every CR, turning a CRLF file into the same text with LF line ends only.
std::string WithoutCr(std::string s) {
    std::erase(s, '\r');
    return s;
}

// Ends each line with CRLF, the line end the writer uses, so results compare byte for byte with
// saved files.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) s += std::string(l) + "\r\n";
    return s;
}

// The 12 lines the writer emits for one default record in last_used_param. The golden test expects
// 16 copies of it, and the position tests below rely on the 12-line length.
const std::string kDefaultRecordBlock = Lines({
    "PRESET NAME:New preset", "CHANNEL ACTIVE:0", "ANTENNA SEPARATION:0.100000", "SAMPLES:400",
    "FREQUENCY STEPS:2", "STACKS:2", "TIME INTERVAL:1.000000", "DISTANCE INTERVAL:0.200000",
    "SIGNAL POSITION:2048", "RAMP INDEX:1", "EM SENSOR:0", "TIME ZERO:30"});

// Gives every field a non-default value, and gives each of the 16 records its own values, so a
// dropped, swapped or misplaced field shows up. Record n goes to m_param[n / 2][n % 2]. For
// example, n = 5 lands in [2][1] with 507 samples, signal position 65530 and 2 stacks. Signal
// positions near 65535 test the top of the 16-bit range.
void FillDistinct(CMeasParamSet& s) {
    s.m_nCountry = -2;
    s.m_bBeeper = true;
    s.m_nMissedTraceMode = 0;
    s.m_bAutostack = true;
    s.m_nTrigType = 255;
    s.m_nWheelSource = 16;
    s.m_nMeasDirection = -1;
    s.m_strUnits = "F";
    s.m_bBidirectional = true;
    s.m_bDcMeasFilt = false;
    s.m_nEthCorr = -4;
    for (int n = 0; n < 16; ++n) {
        CMeasParam& p = s.m_param[n / 2][n % 2];
        p.m_strName = "rec:" + std::to_string(n);
        p.m_bEnabled = n % 2;
        p.m_bEmSensor = n % 3 == 0;
        p.m_fAntSeparation = 0.25f + n;
        p.m_nFreqSteps = static_cast<uint16_t>(n + 1);
        p.m_nRampIndex = static_cast<uint16_t>(n % 4);
        p.m_nSamples = static_cast<uint16_t>(100 * n + 7);
        p.m_nSignalPos = static_cast<uint16_t>(65535 - n);
        p.m_nStacks = static_cast<int16_t>(1 << (n % 8));
        p.m_dDistInterval = 0.05 * (n + 1);
        p.m_dTimeInterval = 0.5 * (n + 1);
        p.m_nTimeZero = static_cast<int16_t>(-n);
    }
    s.m_presets.clear();
    CMeasParam a;
    a.m_strName = "GX 450: wide";  // a name with a colon
    a.m_bEnabled = true;           // what every preset read from the file gets
    a.m_nSamples = 512;
    a.m_bEmSensor = true;
    s.AddPreset(a);
    // A preset with an empty name must still be written and read back as its own entry.
    a.m_strName = "";
    a.m_fAntSeparation = 1.5f;
    s.AddPreset(a);
    // A wheel name containing a colon, a calibration with six decimals and a negative direction.
    // The next line adds a wheel with an empty name.
    s.AddWheel(CWheel("Wheel: small", 380.123456, -1));
    s.AddWheel(CWheel("", 1000.0, 1));
}

// Floating fields are compared with a tolerance because the files hold six decimals, so a value
// such as 380.123456 is only as exact as that text.
void ExpectSameParam(const CMeasParam& a, const CMeasParam& b) {
    EXPECT_EQ(a.m_strName, b.m_strName);
    EXPECT_EQ(a.m_bEnabled, b.m_bEnabled) << a.m_strName;
    EXPECT_EQ(a.m_bEmSensor, b.m_bEmSensor) << a.m_strName;
    EXPECT_FLOAT_EQ(a.m_fAntSeparation, b.m_fAntSeparation) << a.m_strName;
    EXPECT_EQ(a.m_nFreqSteps, b.m_nFreqSteps) << a.m_strName;
    EXPECT_EQ(a.m_nRampIndex, b.m_nRampIndex) << a.m_strName;
    EXPECT_EQ(a.m_nSamples, b.m_nSamples) << a.m_strName;
    EXPECT_EQ(a.m_nSignalPos, b.m_nSignalPos) << a.m_strName;
    EXPECT_EQ(a.m_nStacks, b.m_nStacks) << a.m_strName;
    EXPECT_NEAR(a.m_dDistInterval, b.m_dDistInterval, 1e-6) << a.m_strName;
    EXPECT_NEAR(a.m_dTimeInterval, b.m_dTimeInterval, 1e-6) << a.m_strName;
    EXPECT_EQ(a.m_nTimeZero, b.m_nTimeZero) << a.m_strName;
}

// The counts are asserted before the index loops, so PresetAt and WheelAt are never called past
// the end of the shorter list. A failed ASSERT leaves only this helper, not the calling test.
void ExpectSameSet(const CMeasParamSet& a, const CMeasParamSet& b) {
    EXPECT_EQ(a.m_nCountry, b.m_nCountry);
    EXPECT_EQ(a.m_bBeeper, b.m_bBeeper);
    EXPECT_EQ(a.m_nMissedTraceMode, b.m_nMissedTraceMode);
    EXPECT_EQ(a.m_bAutostack, b.m_bAutostack);
    EXPECT_EQ(a.m_nTrigType, b.m_nTrigType);
    EXPECT_EQ(a.m_nWheelSource, b.m_nWheelSource);
    EXPECT_EQ(a.m_nMeasDirection, b.m_nMeasDirection);
    EXPECT_EQ(a.m_strUnits, b.m_strUnits);
    EXPECT_EQ(a.m_bBidirectional, b.m_bBidirectional);
    EXPECT_EQ(a.m_bDcMeasFilt, b.m_bDcMeasFilt);
    EXPECT_EQ(a.m_nEthCorr, b.m_nEthCorr);
    for (int n = 0; n < 16; ++n) ExpectSameParam(a.m_param[n / 2][n % 2], b.m_param[n / 2][n % 2]);
    ASSERT_EQ(a.PresetCount(), b.PresetCount());
    for (int i = 0; i < a.PresetCount(); ++i) ExpectSameParam(*a.PresetAt(i), *b.PresetAt(i));
    ASSERT_EQ(a.WheelCount(), b.WheelCount());
    for (int i = 0; i < a.WheelCount(); ++i) {
        EXPECT_EQ(a.WheelAt(i)->m_strName, b.WheelAt(i)->m_strName);
        EXPECT_NEAR(a.WheelAt(i)->m_dCalibration, b.WheelAt(i)->m_dCalibration, 1e-6);
        EXPECT_EQ(a.WheelAt(i)->m_nDirection, b.WheelAt(i)->m_nDirection);
    }
}

}  // namespace

// A set that found no files saves defaults: one built-in preset, an empty wheel file, and 16
// default records. The preset block has 10 lines and lacks the CHANNEL ACTIVE and TIME ZERO lines
// that the record block carries.
TEST_F(SettingsFiles, GoldenBytesOfTheDefaultFiles) {
    SaveAll([](CMeasParamSet&) {});
    EXPECT_EQ(Get("global_settings"),
              Lines({"COUNTRY:0", "BEEPER:0", "MISSED TRACE MODE:1", "AUTOSTACK:0", "TRIG TYPE:0", "WHEEL SOURCE:0",
                     "MEASUREMENT DIRECTION:0", "MEASUREMENT UNITS:", "BIDIRECTIONAL:0", "DCMEASFILT:1",
                     "ETH CORR:0"}));
    EXPECT_EQ(Get("preset_param"),
              Lines({"PRESET NAME:500 MHz shielded", "ANTENNA SEPARATION:0.160000", "SAMPLES:400",
                     "FREQUENCY STEPS:8", "STACKS:2", "TIME INTERVAL:0.100000", "DISTANCE INTERVAL:0.100000",
                     "SIGNAL POSITION:128", "RAMP INDEX:1", "EM SENSOR:0"}));
    EXPECT_EQ(Get("wheel_presets"), "");
    std::string lastUsed;
    for (int n = 0; n < 16; ++n) lastUsed += kDefaultRecordBlock;
    EXPECT_EQ(Get("last_used_param"), lastUsed);
}

TEST_F(SettingsFiles, RoundTripOfAllFourAndLfOnlyReadsAlike) {
    SaveAll(FillDistinct);
    // NoFiles builds a set that reads nothing, so `expected` is exactly what FillDistinct sets.
    CMeasParamSet expected{CMeasParamSet::NoFiles{}};
    FillDistinct(expected);
    EXPECT_NE(Get("wheel_presets").find("WHEEL NAME:Wheel: small\r\nCALIBRATION:380.123456\r\nDIRECTION:-1\r\n"),
              std::string::npos);
    // Earlier notices are cleared so the count below covers only this load, which must raise no
    // message box.
    notes.rec.Clear();
    {
        CMeasParamSet loaded(folder);
        EXPECT_EQ(notes.rec.Count(), 0u);
        ExpectSameSet(loaded, expected);
    }
    // The same files with LF line ends only.
    for (const char* f : {"global_settings", "preset_param", "wheel_presets", "last_used_param"})
        Put(f, WithoutCr(Get(f)));
    CMeasParamSet lf(folder);
    ExpectSameSet(lf, expected);
}

// Records in last_used_param are taken as consecutive groups of 12 lines, not by their PRESET NAME
// key.
TEST_F(SettingsFiles, LastUsedParamsAreGroupedByPosition) {
    SaveAll(FillDistinct);
    const std::string full = Get("last_used_param");

    // First line removed: every group ends with the next record's name; the last keeps its own.
    Put("last_used_param", full.substr(full.find("\r\n") + 2));
    {
        CMeasParamSet s(folder);
        for (int n = 0; n < 15; ++n) {
            EXPECT_EQ(s.m_param[n / 2][n % 2].m_strName, "rec:" + std::to_string(n + 1));
            EXPECT_EQ(s.m_param[n / 2][n % 2].m_nSamples, 100 * n + 7);
        }
        EXPECT_EQ(s.m_param[7][1].m_strName, "New preset");
        EXPECT_EQ(s.m_param[7][1].m_nSamples, 100 * 15 + 7);
    }

    // Short file of 50 lines: four whole records, two lines of the fifth, the rest keep their values.
    size_t cut = 0;
    // 50 lines are 48 for records 0 to 3, plus the name and CHANNEL ACTIVE lines of record 4. So
    // m_param[2][0] gets "rec:4" and enabled false (4 % 2) but keeps the default 400 samples, and
    // m_param[1][1] is record 3 with 307 samples.
    for (int i = 0; i < 50; ++i) cut = full.find("\r\n", cut) + 2;
    Put("last_used_param", full.substr(0, cut));
    {
        CMeasParamSet s(folder);
        EXPECT_EQ(s.m_param[1][1].m_nSamples, 307);
        EXPECT_EQ(s.m_param[2][0].m_strName, "rec:4");
        EXPECT_FALSE(s.m_param[2][0].m_bEnabled);
        EXPECT_EQ(s.m_param[2][0].m_nSamples, 400);
        for (int n = 5; n < 16; ++n) EXPECT_EQ(s.m_param[n / 2][n % 2].m_strName, "New preset");
    }

    // An over-long line (line 31, in record 2) stops the reading there.
    std::string text;
    size_t pos = 0;
    for (int i = 0; i < 30; ++i) {
        size_t next = full.find("\r\n", pos) + 2;
        text += full.substr(pos, next - pos);
        pos = next;
    }
    text += "SAMPLES:" + std::string(300, '9') + "\r\n" + full.substr(pos);
    Put("last_used_param", text);
    {
        CMeasParamSet s(folder);
        // Record 2 keeps the name and samples it read before the long line. Its later lines and
        // every following record keep their defaults.
        EXPECT_EQ(s.m_param[1][0].m_strName, "rec:2");
        EXPECT_EQ(s.m_param[1][0].m_nSamples, 207);
        EXPECT_EQ(s.m_param[1][0].m_dDistInterval, 0.2);  // line 8 of the block came after the long line
        EXPECT_EQ(s.m_param[1][1].m_strName, "New preset");
        EXPECT_EQ(s.m_param[7][1].m_nSamples, 400);
    }
}

TEST_F(SettingsFiles, ValuesAreClampedThenTruncatedOrMasked) {
    struct Row {
        const char* file;
        const char* line;
        std::function<void(const CMeasParamSet&)> check;
    };
    auto preset = [](const CMeasParamSet& s) -> const CMeasParam& { return *s.PresetAt(0); };
    // Each row shows the same rule. An integer is read from its leading digits, clamped to the
    // 32-bit range, and then cut to the field's width. For example, 40000 becomes -25536 in 16
    // bits. 99999999999 clamps to 0x7FFFFFFF, whose low 16 bits give -1, while the negative value
    // clamps to 0x80000000 and gives 0. In 8 bits, 257 becomes 1 and -1 becomes 255. Reading stops
    // at the first non-digit, so "128,9" gives 128, "1e300" gives 1 and "- 5" gives 0. Floating
    // fields accept a comma as the decimal point.
    const Row rows[] = {
        {"global_settings", "COUNTRY:40000", [](auto& s) { EXPECT_EQ(s.m_nCountry, -25536); }},
        {"global_settings", "COUNTRY:99999999999", [](auto& s) { EXPECT_EQ(s.m_nCountry, -1); }},
        {"global_settings", "COUNTRY:-99999999999", [](auto& s) { EXPECT_EQ(s.m_nCountry, 0); }},
        {"global_settings", "MISSED TRACE MODE:257", [](auto& s) { EXPECT_EQ(s.m_nMissedTraceMode, 1); }},
        {"global_settings", "MISSED TRACE MODE:-1", [](auto& s) { EXPECT_EQ(s.m_nMissedTraceMode, 255); }},
        {"global_settings", "TRIG TYPE:255", [](auto& s) { EXPECT_EQ(s.m_nTrigType, 255); }},
        {"global_settings", "TRIG TYPE:128,9", [](auto& s) { EXPECT_EQ(s.m_nTrigType, 128); }},
        {"global_settings", "TRIG TYPE:256", [](auto& s) { EXPECT_EQ(s.m_nTrigType, 0); }},
        {"global_settings", "TRIG TYPE:-1", [](auto& s) { EXPECT_EQ(s.m_nTrigType, 255); }},
        {"global_settings", "TRIG TYPE:1e300", [](auto& s) { EXPECT_EQ(s.m_nTrigType, 1); }},
        {"global_settings", "WHEEL SOURCE:272", [](auto& s) { EXPECT_EQ(s.m_nWheelSource, 16); }},
        {"global_settings", "MEASUREMENT DIRECTION:65535", [](auto& s) { EXPECT_EQ(s.m_nMeasDirection, -1); }},
        {"global_settings", "BEEPER:7", [](auto& s) { EXPECT_TRUE(s.m_bBeeper); }},
        {"global_settings", "BEEPER: -3", [](auto& s) { EXPECT_TRUE(s.m_bBeeper); }},
        {"global_settings", "DCMEASFILT:abc", [](auto& s) { EXPECT_FALSE(s.m_bDcMeasFilt); }},
        {"global_settings", "ETH CORR:-4,9", [](auto& s) { EXPECT_EQ(s.m_nEthCorr, -4); }},
        {"global_settings", "ETH CORR:99999999999", [](auto& s) { EXPECT_EQ(s.m_nEthCorr, INT32_MAX); }},
        {"global_settings", "MEASUREMENT UNITS:", [](auto& s) { EXPECT_EQ(s.m_strUnits, ""); }},
        {"global_settings", "MEASUREMENT UNITS:I:x", [](auto& s) { EXPECT_EQ(s.m_strUnits, "I:x"); }},
        {"preset_param", "SAMPLES:70000", [&](auto& s) { EXPECT_EQ(preset(s).m_nSamples, 4464); }},
        {"preset_param", "SAMPLES:-1", [&](auto& s) { EXPECT_EQ(preset(s).m_nSamples, 65535); }},
        {"preset_param", "SAMPLES:  12abc", [&](auto& s) { EXPECT_EQ(preset(s).m_nSamples, 12); }},
        {"preset_param", "SAMPLES:- 5", [&](auto& s) { EXPECT_EQ(preset(s).m_nSamples, 0); }},
        {"preset_param", "STACKS:40000", [&](auto& s) { EXPECT_EQ(preset(s).m_nStacks, -25536); }},
        {"preset_param", "SIGNAL POSITION:65536", [&](auto& s) { EXPECT_EQ(preset(s).m_nSignalPos, 0); }},
        {"preset_param", "RAMP INDEX:65535",
         [&](auto& s) {
             // A ramp index this large is kept as read, and SysCal for it gives 0.0.
             EXPECT_EQ(preset(s).m_nRampIndex, 65535);
             EXPECT_EQ(s.SysCal(0, preset(s).m_nRampIndex), 0.0);
         }},
        {"preset_param", "ANTENNA SEPARATION:0,25", [&](auto& s) { EXPECT_FLOAT_EQ(preset(s).m_fAntSeparation, 0.25f); }},
        {"preset_param", "ANTENNA SEPARATION:99999999999.5",
         [&](auto& s) { EXPECT_FLOAT_EQ(preset(s).m_fAntSeparation, 2147483647.5f); }},
        {"preset_param", "TIME INTERVAL:x", [&](auto& s) { EXPECT_EQ(preset(s).m_dTimeInterval, 0.0); }},
        {"preset_param", "EM SENSOR:2", [&](auto& s) { EXPECT_TRUE(preset(s).m_bEmSensor); }},
        {"wheel_presets", "DIRECTION:65535", [](auto& s) { EXPECT_EQ(s.WheelAt(0)->m_nDirection, -1); }},
        {"wheel_presets", "CALIBRATION:-5",
         [](auto& s) {
             EXPECT_EQ(s.WheelAt(0)->m_dCalibration, -5.0);  // kept, but never divided by
             // The stored negative calibration is replaced in use by 442.7, the same value a wheel
             // without a CALIBRATION line gets.
             EXPECT_EQ(s.WheelAt(0)->UsableCalibration(), 442.7);
         }},
        {"last_used_param", "TIME ZERO:32768", [](auto& s) { EXPECT_EQ(s.m_param[0][0].m_nTimeZero, -32768); }},
        {"last_used_param", "CHANNEL ACTIVE:-1", [](auto& s) { EXPECT_TRUE(s.m_param[0][0].m_bEnabled); }},
        {"last_used_param", "FREQUENCY STEPS:131073", [](auto& s) { EXPECT_EQ(s.m_param[0][0].m_nFreqSteps, 1); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.file) + " " + r.line);
        // Each row starts from an empty folder holding only its one file. Preset and wheel lines
        // need a name line first, because lines before the first name are ignored.
        std::filesystem::remove_all(folder);
        std::string file = r.file;
        if (file == "preset_param") Put(file, std::string("PRESET NAME:p\r\n") + r.line + "\r\n");
        else if (file == "wheel_presets") Put(file, std::string("WHEEL NAME:w\r\n") + r.line + "\r\n");
        else Put(file, std::string(r.line) + "\r\n");
        CMeasParamSet s(folder);
        r.check(s);
    }
}

TEST_F(SettingsFiles, KeysAreExactAndBlocksStartWhereTheirKeySays) {
    // Keys must match exactly in case and spacing, so none of the three BEEPER variants sets the
    // beeper. Lines without a usable key, such as one with no colon, an empty line or ":5", are
    // skipped.
    Put("global_settings", Lines({"beeper:1", "BEEPER :1", " BEEPER:1", "AUTOSTACK:1", "AUTOSTACK:0", "no colon",
                                  "", ":5", "ETH CORR:2", "ETH CORR:3"}));
    Put("preset_param", Lines({"SAMPLES:111", "EM SENSOR:1", "PRESET NAME:first", "SAMPLES:222", "SAMPLES:333",
                               "PRESET NAME:second", "PRESET NAME:third", "STACKS:8"}));
    // The CALIBRATION and DIRECTION lines before "WHEEL NAME:a" belong to no wheel and are
    // dropped.
    Put("wheel_presets", Lines({"CALIBRATION:5", "DIRECTION:-1", "WHEEL NAME:a", "DIRECTION:-1", "WHEEL NAME:b",
                                "CALIBRATION:123.5"}));
    CMeasParamSet s(folder);
    EXPECT_FALSE(s.m_bBeeper);
    EXPECT_FALSE(s.m_bAutostack);  // the last line wins
    EXPECT_EQ(s.m_nEthCorr, 3);
    ASSERT_EQ(s.PresetCount(), 3);  // lines before the first name touch nothing
    EXPECT_EQ(s.PresetAt(0)->m_nSamples, 333);
    // The EM SENSOR line came before the first name, so it was dropped. TIME ZERO, which no preset
    // line sets, keeps the record default of 30.
    EXPECT_FALSE(s.PresetAt(0)->m_bEmSensor);
    EXPECT_TRUE(s.PresetAt(0)->m_bEnabled);
    EXPECT_EQ(s.PresetAt(0)->m_nTimeZero, 30);
    EXPECT_EQ(s.PresetAt(1)->m_strName, "second");
    EXPECT_EQ(s.PresetAt(1)->m_nSamples, 400);  // a new preset starts from the record defaults
    EXPECT_EQ(s.PresetAt(2)->m_nStacks, 8);
    ASSERT_EQ(s.WheelCount(), 2);
    // Blocks without a line keep the new wheel's values.
    EXPECT_EQ(s.WheelAt(0)->m_dCalibration, 442.7);
    EXPECT_EQ(s.WheelAt(0)->m_nDirection, -1);
    EXPECT_EQ(s.WheelAt(1)->m_dCalibration, 123.5);
    EXPECT_EQ(s.WheelAt(1)->m_nDirection, 1);
}

// A preset file that exists but is empty, and a wheel file of one bare line end, are not load
// failures. They give empty lists rather than the built-in preset a set gets when it finds no
// files.
TEST_F(SettingsFiles, EmptyPresetFileIsLoadedAsAnEmptyList) {
    Put("preset_param", "");
    Put("wheel_presets", "\r\n");
    CMeasParamSet s(folder);
    EXPECT_FALSE(notes.rec.Saw(IDS_LOAD_ANTENNAS_FAIL));
    EXPECT_FALSE(notes.rec.Saw(IDS_LOAD_WHEELS_FAIL));
    EXPECT_EQ(s.PresetCount(), 0);
    EXPECT_EQ(s.WheelCount(), 0);
}

TEST_F(SettingsFiles, OverLongNamesAreWrittenSoTheyReadBack) {
    {
        // This set saves both presets when it leaves the block, and the set below reads them back.
        CMeasParamSet s(folder);
        s.m_presets.clear();
        CMeasParam p;
        p.m_strName = std::string(300, 'x') + "\xC3\xA9";  // cut at a character boundary
        p.m_nSamples = 1024;
        s.AddPreset(p);
        p.m_strName = "two\r\nSAMPLES:1";  // a line end in a name does not make a line of its own
        s.AddPreset(p);
    }
    CMeasParamSet s(folder);
    ASSERT_EQ(s.PresetCount(), 2);
    // 242 is 254 less the 12 characters of "PRESET NAME:".
    EXPECT_EQ(s.PresetAt(0)->m_strName, std::string(254 - 12, 'x'));
    EXPECT_EQ(s.PresetAt(0)->m_nSamples, 1024);
    // The name is cut at its line end, so "SAMPLES:1" never becomes a line of its own and both
    // presets keep 1024 samples.
    EXPECT_EQ(s.PresetAt(1)->m_strName, "two");
    EXPECT_EQ(s.PresetAt(1)->m_nSamples, 1024);
}

TEST_F(SettingsFiles, FailedSavesKeepTheOldFileAndReport) {
    SaveAll(FillDistinct);
    const std::string before = Get("preset_param");
    {
        CMeasParamSet s(folder);
        s.PresetAt(0)->m_nSamples = 1;
        int calls = 0;
        // Every write fails with ENOSPC. `calls` proves the save really tried to write, rather
        // than giving up before writing.
        TextWriter::SetWriteFunctionForTest([&](int, const void*, size_t) -> long {
            ++calls;
            errno = ENOSPC;
            return -1;
        });
        bool ok = s.SavePresets();
        TextWriter::SetWriteFunctionForTest(nullptr);
        EXPECT_FALSE(ok);
        EXPECT_GT(calls, 0);
        EXPECT_EQ(Get("preset_param"), before);
        s.AddPreset(CMeasParam());  // what is saved at exit below
        notes.rec.Clear();
        // The hook stays installed past the block's end, so all four exit saves in the destructor
        // fail. It is removed after the block.
        TextWriter::SetWriteFunctionForTest([](int, const void*, size_t) -> long {
            errno = ENOSPC;
            return -1;
        });
    }
    TextWriter::SetWriteFunctionForTest(nullptr);
    // Exit with a full disk: the four messages in order, every old file kept, no temporary files left.
    auto n = notes.rec.Notices();
    ASSERT_EQ(n.size(), 4u);
    EXPECT_EQ(n[0].stringId, 139u);
    EXPECT_EQ(n[0].text, "measurement parameters fail");
    EXPECT_EQ(n[1].stringId, 140u);
    EXPECT_EQ(n[1].text, "Save presets fail");
    EXPECT_EQ(n[2].stringId, 141u);
    EXPECT_EQ(n[2].text, "Save globals fail");
    EXPECT_EQ(n[3].stringId, 142u);
    EXPECT_EQ(n[3].text, "Save wheels fail");
    EXPECT_EQ(Get("preset_param"), before);
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(folder)) {
        (void)e;
        ++files;
    }
    // Exactly four entries: each old file survives and no extra file remains beside them.
    EXPECT_EQ(files, 4);
}

// Root writes into read-only folders, so as root the saves run in a child process without privileges.
TEST_F(SettingsFiles, SaveIntoAReadOnlyFolderFailsAndKeepsTheFile) {
    SaveAll(FillDistinct);
    const std::string before = Get("global_settings");
    CMeasParamSet s(folder);
    s.m_nCountry = 5;
    namespace fs = std::filesystem;
    const auto rx = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                    fs::perms::others_read | fs::perms::others_exec;
    // The temporary root stays writable but the settings folder becomes read and execute only, so
    // no file can be created or replaced inside it.
    fs::permissions(dir.Path(), rx | fs::perms::owner_write);
    fs::permissions(folder, rx);
    // Each failed save adds 1, because a false result negates to 1. Both saves failing gives 2.
    const int failedSaves = gpr::test::RunUnprivileged([&] { return !s.SaveGlobalSettings() + !s.SaveLastUsedParams(); });
    // Write permission returns before `s` is destroyed, so its exit save, after the check below,
    // can write and the folder can be removed.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(failedSaves, 2);
    EXPECT_EQ(Get("global_settings"), before);
}

TEST_F(SettingsFiles, FolderGoneAtExitReportsEverySave) {
    {
        CMeasParamSet s(folder);
        // The folder is removed after loading and the load notices are cleared, so the four
        // notices counted come only from the destructor's failed saves.
        std::filesystem::remove_all(folder);
        notes.rec.Clear();
    }
    EXPECT_EQ(notes.rec.Count(), 4u);
    EXPECT_TRUE(notes.rec.Saw(IDS_SAVE_MEAS_PARAMS_FAIL) && notes.rec.Saw(IDS_SAVE_PRESETS_FAIL) &&
                notes.rec.Saw(IDS_SAVE_GLOBALS_FAIL) && notes.rec.Saw(IDS_SAVE_WHEELS_FAIL));
}

TEST_F(SettingsFiles, NumbersIgnoreACommaDecimalLocale) {
    std::string old = std::setlocale(LC_ALL, nullptr);
    // If setlocale fails it leaves the locale unchanged, so skipping here needs no restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 not generated (scripts/setup)";
    SaveAll(FillDistinct);
    CMeasParamSet expected{CMeasParamSet::NoFiles{}};
    FillDistinct(expected);
    {
        CMeasParamSet loaded(folder);
        ExpectSameSet(loaded, expected);
    }
    std::setlocale(LC_ALL, old.c_str());
    // Even though the files were written under a comma-decimal locale, they hold a decimal point.
    EXPECT_NE(Get("last_used_param").find("ANTENNA SEPARATION:0.250000\r\n"), std::string::npos);
    EXPECT_NE(Get("wheel_presets").find("CALIBRATION:380.123456\r\n"), std::string::npos);
}

// Random and truncated files into the four readers: each must come to an end without touching anything
// outside its records. Bounded: a fixed number of small files.
TEST_F(SettingsFiles, RandomAndTruncatedFilesAreReadSafely) {
    SaveAll(FillDistinct);
    const char* names[] = {"global_settings", "preset_param", "wheel_presets", "last_used_param"};
    std::string good[4];
    for (int f = 0; f < 4; ++f) good[f] = Get(names[f]);
    const char* keys[] = {"PRESET NAME:", "WHEEL NAME:", "SAMPLES:", "CALIBRATION:", "TRIG TYPE:", ":", "\r\n",
                          "\n", "\r", "-", "99999999999999999999", ",", "."};
    // A fixed seed makes every run feed the same 300 rounds. The rounds cycle through truncated
    // copies, random bytes mixed with key fragments, and good files with flipped bytes and an
    // inserted run of up to 599 'A's.
    std::mt19937 rng(12345);
    for (int round = 0; round < 300; ++round) {
        for (int f = 0; f < 4; ++f) {
            std::string bytes;
            switch (round % 3) {
                case 0:  // truncated
                    bytes = good[f].substr(0, rng() % (good[f].size() + 1));
                    break;
                case 1: {  // random bytes with key fragments
                    size_t n = rng() % 2000;
                    while (bytes.size() < n) {
                        if (rng() % 4 == 0) bytes += keys[rng() % std::size(keys)];
                        else bytes += static_cast<char>(rng() % 256);
                    }
                    break;
                }
                default: {  // a good file with bytes flipped and a long line
                    bytes = good[f];
                    for (int k = 0; k < 8 && !bytes.empty(); ++k) bytes[rng() % bytes.size()] = static_cast<char>(rng());
                    if (rng() % 2) bytes.insert(rng() % (bytes.size() + 1), std::string(rng() % 600, 'A'));
                }
            }
            Put(names[f], bytes);
        }
        // Loading must end with bounded lists and names no longer than 254 bytes. This set's exit
        // save rewrites the files, but the next round replaces them all.
        CMeasParamSet s(folder);
        EXPECT_LE(s.PresetCount(), 2000);
        EXPECT_LE(s.WheelCount(), 2000);
        for (int i = 0; i < s.PresetCount(); ++i) EXPECT_LE(s.PresetAt(i)->m_strName.size(), 254u);
        // Stops at the first failing round rather than repeating the same failure up to 300 times.
        if (HasFailure()) break;
    }
}

// The program loads the files only once its message boxes can be shown: until then nothing is read, and a set
// that never read its files must not overwrite them with its constructor values. Loaded, it saves once.
TEST_F(SettingsFiles, ADeferredSetLoadsWhenToldAndSavesOnlyWhatItLoaded) {
    // The set made by SaveAll found no files, and the notices it raised are cleared on the next
    // line.
    SaveAll([](CMeasParamSet& s) { s.m_nCountry = 77; });
    const std::string global = Get("global_settings");
    notes.rec.Clear();  // the first set found no files
    {
        // A deferred set reads nothing on construction. Because it never loaded, SaveFiles and its
        // destructor write nothing and raise no notices.
        CMeasParamSet set(folder, CMeasParamSet::Deferred{});
        EXPECT_EQ(set.m_nCountry, 0);  // nothing read yet
        set.SaveFiles();
    }
    EXPECT_EQ(Get("global_settings"), global);
    EXPECT_EQ(notes.rec.Count(), 0u);

    std::filesystem::remove(PathOf("wheel_presets"));
    CMeasParamSet set(folder, CMeasParamSet::Deferred{});
    // Loading reads country 77 and reports the removed wheel file once. A second LoadFiles raises
    // no further notice.
    set.LoadFiles();
    EXPECT_EQ(set.m_nCountry, 77);
    EXPECT_EQ(notes.rec.CountId(IDS_LOAD_WHEELS_FAIL), 1u);  // the missing wheel file, told once
    set.LoadFiles();
    EXPECT_EQ(notes.rec.Count(), 1u);

    set.m_nCountry = 5;
    set.SaveFiles();
    EXPECT_NE(Get("global_settings"), global);
    std::filesystem::remove(PathOf("global_settings"));
    set.SaveFiles();  // once only: neither a second call nor the destructor writes again
    EXPECT_FALSE(std::filesystem::exists(PathOf("global_settings")));
}
