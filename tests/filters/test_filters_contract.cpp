// The library as its callers use it: lists, files, descriptions, Apply's layouts and the header reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "filters_fixture.h"
#include "platform/text_file.h"
#include "temp_dir.h"

namespace gpr {
namespace {

using namespace gpr::test;

// A four-filter chain in file-line form: each parameter line belongs to the nearest "FILTER:" line
// above it. Background removal is disabled. AGC and Time gain carry parameters, and "Type:1" is
// read back as the choice named "Exponential".
const std::vector<std::string> kFourFilters = {
    "FILTER:DC removal",   "ENABLED:1",       "FILTER:Background removal", "ENABLED:0",
    "FILTER:AGC",          "ENABLED:1",       "Window:64",                 "Target:5000.5",
    "Max gain:20",         "FILTER:Time gain", "ENABLED:1",                "Type:1",
    "Rate:0.125",          "Max gain:12",     "Start sample:30",
};

// Binary mode writes the CR LF and NUL bytes exactly as given, with no translation. The stream is
// not checked, so a path that cannot be opened simply leaves no file.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// Owns one list handle for the scope of a test, so every list is destroyed even when an ASSERT
// leaves the test early.
struct List {
    FilterListHandle h = FilterListCreate();
    ~List() { FilterListDestroy(h); }
};

// A loaded chain is saved and then loaded into a second, separate list. Both lists must describe
// the same way, so nothing is lost or changed in the save-and-load round.
TEST(FilterListFile, SaveThenLoadIntoANewListGivesTheSameChain) {
    TempDir dir;
    WriteFile(dir.File("in"), ListText(kFourFilters));
    List a, b;
    ASSERT_EQ(FilterListLoad(a.h, dir.File("in").c_str()), 1);
    // In each parameter entry, the digit after "/" is the library's type code as Describe prints
    // it. Reals come through std::to_string with six decimals, so "Target:5000.5" reads as
    // 5000.500000.
    const std::vector<std::string> want = {
        "DC removal 1", "Background removal 0",
        "AGC 1 Window/1=64 Target/2=5000.500000 Max gain/2=20.000000",
        "Time gain 1 Type/4=Exponential Rate/2=0.125000 Max gain/2=12.000000 Start sample/3=30"};
    EXPECT_EQ(Describe(a.h), want);
    ASSERT_EQ(FilterListSave(a.h, dir.File("def_filter_list").c_str()), 1);
    const std::string saved = ReadFileBytes(dir.File("def_filter_list"));
    // rfind with position 0 matches only at the start, so the saved file must begin with the
    // header line.
    EXPECT_EQ(saved.rfind(std::string(filters::kFileHeader) + "\r\n", 0), 0u);
    // No doubled CR means each line is written with exactly one CR LF.
    EXPECT_EQ(saved.find("\r\r"), std::string::npos);
    ASSERT_EQ(FilterListLoad(b.h, dir.File("def_filter_list").c_str()), 1);
    EXPECT_EQ(Describe(b.h), want);
}

// The loader accepts LF-only lines and a final "END" with no line end. It fills in missing
// parameters with values such as Window 150. Out-of-range values are clamped rather than refused:
// Rate -3 becomes 0, Max gain 1e30 becomes 1000, and Start sample 99999 becomes 2048.
TEST(FilterListFile, LineEndsMissingParametersAndOutOfRangeValuesStillLoad) {
    TempDir dir;
    // LF lines, no final line end, AGC without its parameters, a huge window and a choice past the end.
    WriteFile(dir.File("f"), std::string(filters::kFileHeader) +
                                 "\nFILTER:AGC\nFILTER:Time gain\nType:7\nRate:-3\nMax gain:1e30\nStart sample:99999\nEND");
    List l;
    ASSERT_EQ(FilterListLoad(l.h, dir.File("f").c_str()), 1);
    EXPECT_EQ(Describe(l.h), (std::vector<std::string>{
                                 "AGC 1 Window/1=150 Target/2=10000.000000 Max gain/2=100.000000",
                                 "Time gain 1 Type/4=Exponential Rate/2=0.000000 Max gain/2=1000.000000 Start sample/3=2048"}));
}

// Each refused file must return 0 and leave the previously loaded chain exactly as it was, so a
// load is all-or-nothing.
TEST(FilterListFile, RefusedFilesLeaveTheListAsItWas) {
    TempDir dir;
    WriteFile(dir.File("good"), ListText({"FILTER:DC removal", "ENABLED:0"}));
    const std::string full = ListText(kFourFilters);
    std::filesystem::create_directory(dir.File("folder"));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"foreign", "SAMPLES:512\r\nFREQUENCY:7174.63\r\n"},
        {"truncated", full.substr(0, full.find("Target:") + 9)},
        {"no end", full.substr(0, full.find("END"))},
        {"after end", full + "FILTER:AGC\r\n"},
        {"version", "FILTER LIST VERSION:2\r\nFILTER:DC removal\r\nEND\r\n"},
        {"kind", ListText({"FILTER:DC removal", "FILTER:Median"})},
        {"param", ListText({"FILTER:AGC", "Windo:3"})},
        {"nan", ListText({"FILTER:AGC", "Target:nan"})},
        {"inf", ListText({"FILTER:AGC", "Target:-inf"})},
        {"malformed", ListText({"FILTER:AGC", "Window:12x"})},
        {"real window", ListText({"FILTER:AGC", "Window:1.5"})},
        {"enabled", ListText({"FILTER:DC removal", "ENABLED:2"})},
        {"before filter", ListText({"ENABLED:1", "FILTER:DC removal"})},
        {"binary", std::string(filters::kFileHeader) + "\r\n" + std::string("\0\xff\x01:\x80", 5)},
        {"long line", ListText({"FILTER:DC removal", "ENABLED:" + std::string(5000, '1')})},
    };
    // Every case text is non-empty except "empty", so every case gets a file, the "empty" case as
    // a zero-byte file.
    for (const auto& [name, text] : cases) {
        if (!text.empty() || name == "empty") WriteFile(dir.File(name), text);
    }
    // A well-formed list of 5000 identical filters, which the loader must still refuse.
    std::string many = std::string(filters::kFileHeader) + "\r\n";
    for (int i = 0; i < 5000; ++i) many += "FILTER:DC removal\r\n";
    many += "END\r\n";
    WriteFile(dir.File("thousands"), many);

    List l;
    ASSERT_EQ(FilterListLoad(l.h, dir.File("good").c_str()), 1);
    const auto before = Describe(l.h);
    // "missing" is never written and "folder" is a directory, so both fail at the open rather than
    // at the parse.
    std::vector<std::string> names = {"missing", "folder", "thousands"};
    for (const auto& c : cases) names.push_back(c.first);
    for (const std::string& name : names) {
        EXPECT_EQ(FilterListLoad(l.h, dir.File(name).c_str()), 0) << name;
        EXPECT_EQ(Describe(l.h), before) << name;
    }
    // A null path is refused just like a bad file.
    EXPECT_EQ(FilterListLoad(l.h, nullptr), 0);
}

TEST(FilterListFile, AFailedSaveKeepsTheOldFileByteForByte) {
    TempDir dir;
    const std::string path = dir.File("def_filter_list");
    WriteFile(path, ListText(kFourFilters));
    List l;
    ASSERT_EQ(FilterListLoad(l.h, path.c_str()), 1);
    // Removing a filter makes the list differ from the file, so any partial overwrite would show
    // in the byte comparison below.
    ASSERT_EQ(FilterListRemoveFilter(l.h, 0), 1);
    const std::string old = ReadFileBytes(path);
    // Every write through the text writer now fails with ENOSPC.
    TextWriter::SetWriteFunctionForTest([](int, const void*, size_t) -> long {
        errno = ENOSPC;
        return -1;
    });
    const int saved = FilterListSave(l.h, path.c_str());
    // The seam is restored right after the save and before any check, so later saves in this
    // process write normally.
    TextWriter::SetWriteFunctionForTest(nullptr);
    EXPECT_EQ(saved, 0);
    // The old file's bytes must survive the failed save unchanged.
    EXPECT_EQ(ReadFileBytes(path), old);
    // A path whose folder does not exist fails with 0.
    EXPECT_EQ(FilterListSave(l.h, dir.File("no/such/folder/file").c_str()), 0);
}

// Every call given a null handle or null record returns 0 and writes nothing: no file "g" is
// created, and dst keeps its 9s.
TEST(FilterListCalls, HandleZeroNullRecordsAndBadIndexesDoNothing) {
    TempDir dir;
    WriteFile(dir.File("f"), ListText(kFourFilters));
    FilterInfo* rec = FilterInfoCreate();
    ASSERT_NE(rec, nullptr);
    int16_t src[4] = {1, 2, 3, 4}, dst[4] = {9, 9, 9, 9};
    const MeasureInfo info = LoadedInfo(4, 1, 4, 1000);
    FilterListDestroy(nullptr);
    EXPECT_EQ(FilterListLoad(nullptr, dir.File("f").c_str()), 0);
    EXPECT_EQ(FilterListSave(nullptr, dir.File("g").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("g")));
    EXPECT_EQ(FilterListGetSize(nullptr), 0);
    EXPECT_EQ(FilterListGetFilter(nullptr, rec, 0), 0);
    EXPECT_EQ(FilterListRemoveFilter(nullptr, 0), 0);
#ifdef GPR_HAVE_FILTER_EDITOR
    EXPECT_EQ(FilterListEdit(nullptr, nullptr, src, info), 0);
#endif
    EXPECT_EQ(FilterListApply(nullptr, src, dst, info), 0);
    EXPECT_EQ(dst[0], 9);
    FilterInfoDestroy(nullptr);
    EXPECT_EQ(MeasureInfoLoad(nullptr, dir.File("f").c_str()), 0);

    List l;
    ASSERT_EQ(FilterListLoad(l.h, dir.File("f").c_str()), 1);
    EXPECT_EQ(FilterListGetFilter(l.h, nullptr, 0), 0);
    // The bad indexes are -1, the size 4 (one past the last filter), and the two int extremes.
    for (int bad : {-1, 4, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        EXPECT_EQ(FilterListGetFilter(l.h, rec, bad), 0) << bad;
        EXPECT_EQ(FilterListRemoveFilter(l.h, bad), 0) << bad;
    }
    // The count is still 4, so none of the refused removals removed anything.
    EXPECT_EQ(FilterListGetSize(l.h), 4);
    // A record or list not handed out by the library, or already ended, is refused, not followed.
    FilterInfo foreign{};
    // A zero-filled record on the stack was not created by FilterInfoCreate.
    EXPECT_EQ(FilterListGetFilter(l.h, &foreign, 0), 0);
    // A destroyed handle reports size 0, and destroying it a second time is accepted.
    FilterListHandle ended = FilterListCreate();
    FilterListDestroy(ended);
    EXPECT_EQ(FilterListGetSize(ended), 0);
    FilterListDestroy(ended);
#ifdef GPR_HAVE_FILTER_EDITOR
    // Without an application object the editor shows nothing and returns 0, the chain unchanged.
    EXPECT_EQ(FilterListEdit(l.h, nullptr, src, info), 0);
    EXPECT_EQ(FilterListGetSize(l.h), 4);
#endif
    FilterInfoDestroy(rec);
}

// The name, parameter and choice texts taken from record a must stay valid while other calls run
// on record b and on the list.
TEST(FilterListCalls, DescriptionTextsStayValidUntilTheNextCallOnTheirRecord) {
    TempDir dir;
    WriteFile(dir.File("f"), ListText(kFourFilters));
    List l;
    ASSERT_EQ(FilterListLoad(l.h, dir.File("f").c_str()), 1);
    FilterInfo* a = FilterInfoCreate();
    FilterInfo* b = FilterInfoCreate();
    // 2000 rounds give the library many chances to reuse memory that a's texts point into.
    for (int round = 0; round < 2000; ++round) {
        ASSERT_EQ(FilterListGetFilter(l.h, a, 3), 1);
        const char* name = a->name;
        // Choice 1 is "Exponential", the choice that "Type:1" selects.
        const char* choice = a->params[0].value.set->choices[1];
        ASSERT_EQ(FilterListGetFilter(l.h, b, round % 4), 1);
        FilterListGetSize(l.h);
        ASSERT_STREQ(name, "Time gain");
        ASSERT_STREQ(a->params[3].name, "Start sample");
        ASSERT_STREQ(choice, "Exponential");
        ASSERT_EQ(*a->params[0].value.set->selected, 1);
    }
    FilterInfoDestroy(a);
    FilterInfoDestroy(b);
}

// Every Apply test here starts from a one-filter DC removal chain, loaded in SetUp. A failed load
// there stops the test.
class ApplyLayout : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(dir.File("dc"), ListText({"FILTER:DC removal"}));
        ASSERT_EQ(FilterListLoad(dc.h, dir.File("dc").c_str()), 1);
    }
    TempDir dir;
    List dc;
};

// The bad records are: stride 0, count -1, a negative stride, and two stride-times-count products
// too large for an int (2^60 and 2^32). Each must return 0 and leave dst all zeros.
TEST_F(ApplyLayout, CountZeroWithNullArraysAndBadRecordsWriteNothing) {
    EXPECT_EQ(FilterListApply(dc.h, nullptr, nullptr, LoadedInfo(2048, 0, 512, 1000)), 0);
    int16_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8}, dst[8] = {};
    for (const MeasureInfo& bad : {LoadedInfo(0, 2, 4, 1000), LoadedInfo(4, -1, 4, 1000), LoadedInfo(-4, 2, 4, 1000),
                                   LoadedInfo(1 << 30, 1 << 30, 4, 1000), LoadedInfo(65536, 65536, 4, 1000)}) {
        EXPECT_EQ(FilterListApply(dc.h, src, dst, bad), 0);
        for (int16_t v : dst) ASSERT_EQ(v, 0);
    }
}

// An empty chain, an all-disabled chain, an unloaded record (loadedMark 0) and a record with 0
// header samples all make Apply copy src unchanged and return 1.
TEST_F(ApplyLayout, AnEmptyOrAllDisabledChainOrAnUnloadedRecordCopiesBitForBit) {
    WriteFile(dir.File("off"), ListText({"FILTER:DC removal", "ENABLED:0", "FILTER:AGC", "ENABLED:0"}));
    List empty, off;
    ASSERT_EQ(FilterListLoad(off.h, dir.File("off").c_str()), 1);
    std::vector<int16_t> src(3 * 100), dst(src.size());
    // i * 977 - 30000 spreads the values over much of the 16-bit range.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<int16_t>(i * 977 - 30000);
    MeasureInfo unloaded = LoadedInfo(100, 3, 100, 1000);
    unloaded.loadedMark = 0;
    const std::vector<std::pair<FilterListHandle, MeasureInfo>> cases = {
        {empty.h, LoadedInfo(100, 3, 100, 1000)}, {off.h, LoadedInfo(100, 3, 100, 1000)}, {dc.h, unloaded},
        {dc.h, LoadedInfo(100, 3, 0, 1000)}};
    for (const auto& [h, info] : cases) {
        // dst is refilled with 7 before each case, so only a real copy can make it equal src.
        std::fill(dst.begin(), dst.end(), int16_t{7});
        EXPECT_EQ(FilterListApply(h, src.data(), dst.data(), info), 1);
        EXPECT_EQ(dst, src);
    }
}

// Each 2048-sample slot has its first 512 samples filtered, and the rest must be copied as they
// are. For t = 0 the values are 300 + j % 7, which has a mean near 303, so the filtered sample j =
// 0 is about -3.
TEST_F(ApplyLayout, ScreenStrideFiltersTheHeaderSamplesAndCopiesTheRestOfEachSlot) {
    constexpr int kStride = 2048, kCount = 5, kSamples = 512, kCanary = 64;
    // The 64 canary samples after stride * count must keep 0x5A5A, which proves Apply writes
    // nothing past the last slot.
    std::vector<int16_t> src(kStride * kCount), dst(kStride * kCount + kCanary, int16_t{0x5A5A});
    for (int t = 0; t < kCount; ++t)
        for (int j = 0; j < kStride; ++j) src[t * kStride + j] = static_cast<int16_t>(1000 * t + (j % 7) + 300);
    ASSERT_EQ(FilterListApply(dc.h, src.data(), dst.data(), LoadedInfo(kStride, kCount, kSamples, 1000)), 1);
    for (int t = 0; t < kCount; ++t) {
        double mean = 0;
        for (int j = 0; j < kSamples; ++j) mean += src[t * kStride + j];
        mean /= kSamples;
        for (int j = 0; j < kSamples; ++j)
            ASSERT_NEAR(dst[t * kStride + j], src[t * kStride + j] - mean, 1.0) << t << " " << j;
        for (int j = kSamples; j < kStride; ++j) ASSERT_EQ(dst[t * kStride + j], src[t * kStride + j]) << t << " " << j;
    }
    for (int i = 0; i < kCanary; ++i) ASSERT_EQ(dst[kStride * kCount + i], 0x5A5A);
}

// With stride equal to the header's 300 samples, trace t holds t*50 - 2000 + j. Its mean is t*50 -
// 2000 + 149.5, so after DC removal every trace is j - 149.5 within rounding.
TEST_F(ApplyLayout, PrintStripsUseTheHeaderSamplesAsStride) {
    // The print path: stride = the header's samples, strips of up to 100 traces, also filtered in place.
    constexpr int kSamples = 300, kCount = 100;
    std::vector<int16_t> src(kSamples * kCount), dst(src.size());
    for (int t = 0; t < kCount; ++t)
        for (int j = 0; j < kSamples; ++j) src[t * kSamples + j] = static_cast<int16_t>(t * 50 - 2000 + j);
    ASSERT_EQ(FilterListApply(dc.h, src.data(), dst.data(), LoadedInfo(kSamples, kCount, kSamples, 1000)), 1);
    for (int t = 0; t < kCount; ++t)
        for (int j = 0; j < kSamples; ++j) ASSERT_NEAR(dst[t * kSamples + j], j - 149.5, 0.5) << t << " " << j;
    std::vector<int16_t> inPlace = src;
    // Passing the same array as source and destination must give the same result as separate
    // arrays.
    ASSERT_EQ(FilterListApply(dc.h, inPlace.data(), inPlace.data(), LoadedInfo(kSamples, kCount, kSamples, 1000)), 1);
    EXPECT_EQ(inPlace, dst);
}

// Time gain with Type 0, Rate 1 and Max gain 10 at 1000 MHz. Products that leave the int16 range
// are clamped to the limits.
TEST_F(ApplyLayout, ResultsSaturateAtTheSixteenBitLimits) {
    WriteFile(dir.File("tg"), ListText({"FILTER:Time gain", "Type:0", "Rate:1", "Max gain:10"}));
    List tg;
    ASSERT_EQ(FilterListLoad(tg.h, dir.File("tg").c_str()), 1);
    const int16_t src[6] = {32767, -32768, 30000, -30000, 5000, -3};
    int16_t dst[6] = {};
    ASSERT_EQ(FilterListApply(tg.h, src, dst, LoadedInfo(6, 1, 6, 1000)), 1);
    // 1 ns per sample: gains 1, 2, 3, 4, 5, 6.
    const int16_t want[6] = {32767, -32768, 32767, -32768, 25000, -18};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(dst[i], want[i]) << i;
}

// The example header of the store's tests: 512 samples at 7174.629883 MHz.
const char kGoldenRad[] =
    "SAMPLES:512\r\nFREQUENCY:7174.629883\r\nFREQUENCY STEPS:60\r\nSIGNAL POSITION:59.317805\r\n"
    "RAW SIGNAL POSITION:40000\r\nDISTANCE FLAG:1\r\nTIME FLAG:0\r\nPROGRAM FLAG:0\r\nEXTERNAL FLAG:0\r\n"
    "TIME INTERVAL: 0.000000\r\nDISTANCE INTERVAL: 0.020000\r\nOPERATOR:_\r\nCUSTOMER:_\r\nSITE:_\r\n"
    "ANTENNAS:_\r\nANTENNA ORIENTATION:NOT VALID FIELD\r\nANTENNA SEPARATION: 0.200000\r\nCOMMENT:\r\n"
    "TIMEWINDOW:71.362560\r\nSTACKS:2\r\nSTACK EXPONENT:1\r\nSTACKING TIME:0.010240\r\nLAST TRACE:0\r\n";

// SAMPLES fills both the stride and the header's sample count, here 512 each.
TEST(MeasureInfoLoad, TheGoldenHeaderGivesItsSamplesAndFrequency) {
    TempDir dir;
    WriteFile(dir.File("line.rad"), kGoldenRad);
    MeasureInfo info{};
    ASSERT_EQ(MeasureInfoLoad(&info, dir.File("line.rad").c_str()), 1);
    EXPECT_EQ(info.samplesPerTrace, 512);
    EXPECT_EQ(info.headerSamples, 512);
    EXPECT_NEAR(info.frequencyMHz, 7174.629883, 1e-3);
    EXPECT_EQ(info.loadedMark, MEASURE_INFO_LOADED);
}

// A refused header must leave the record byte-for-byte as it was. Only a frequency that cannot be
// used is accepted, and it loads as 0.
TEST(MeasureInfoLoad, BadHeadersGiveNothingOrARecordTheFiltersGuard) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("folder"));
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"garbage", std::string("\x7f" "ELF\0\0\xff\xfe", 8)}, {"zero", "SAMPLES:0\r\nFREQUENCY:1000\r\n"},
        {"negative", "SAMPLES:-5\r\nFREQUENCY:1000\r\n"},      {"long", "SAMPLES:2049\r\nFREQUENCY:1000\r\n"},
        {"no samples", "FREQUENCY:1000\r\n"}};
    for (const auto& [name, text] : refused) WriteFile(dir.File(name), text);
    // A record with non-zero fields, so any write by a refused load shows up in the memcmp.
    MeasureInfo info = LoadedInfo(1, 2, 3, 4);
    const MeasureInfo before = info;
    for (const std::string name : {"garbage", "zero", "negative", "long", "no samples", "missing", "folder"}) {
        EXPECT_EQ(MeasureInfoLoad(&info, dir.File(name).c_str()), 0) << name;
        EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0) << name;
    }
    // Both the empty path and the null path are refused.
    EXPECT_EQ(MeasureInfoLoad(&info, ""), 0);
    EXPECT_EQ(MeasureInfoLoad(&info, nullptr), 0);
    // A header without a usable frequency loads with none: time gain then passes the traces through.
    for (const std::string f : {"0", "-7", "nan", "inf"}) {
        WriteFile(dir.File("f.rad"), "SAMPLES:4\r\nFREQUENCY:" + f + "\r\n");
        ASSERT_EQ(MeasureInfoLoad(&info, dir.File("f.rad").c_str()), 1) << f;
        EXPECT_EQ(info.frequencyMHz, 0.0) << f;
    }
    WriteFile(dir.File("tg"), ListText({"FILTER:Time gain", "Rate:1"}));
    List tg;
    ASSERT_EQ(FilterListLoad(tg.h, dir.File("tg").c_str()), 1);
    const int16_t src[4] = {100, 200, 300, 400};
    int16_t dst[4] = {};
    // After "SAMPLES:4" the stride is 4. A count of 1 makes the four-sample src exactly one trace.
    info.traceCount = 1;
    ASSERT_EQ(FilterListApply(tg.h, src, dst, info), 1);
    // With frequency 0, time gain changes no sample, so dst matches src exactly.
    EXPECT_EQ(std::memcmp(src, dst, sizeof src), 0);
}

}  // namespace
}  // namespace gpr
