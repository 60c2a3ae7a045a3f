// The marker set: loading what the operator may have put in the profile, saving in its order, and the
// marker keys with the set bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "acquisition/marker_set.h"
#include "measure_controller.h"
#include "memory_profile_store.h"

using namespace gpr;

namespace {
// Returns n bytes counting up from first; the uint8_t cast wraps, so Bytes(3, 0xFE) gives FE, FF,
// 00.
std::vector<uint8_t> Bytes(size_t n, uint8_t first) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
    return b;
}

// Index 0 of the result holds key 1's text and index 8 holds key 9's, matching the order of the
// expected vectors below.
std::vector<std::string> Texts(const CMarkerSet& set) {
    std::vector<std::string> t;
    for (int k = 1; k <= 9; ++k) t.push_back(set.Text(k));
    return t;
}
}  // namespace

// The set starts out of its defaults (key 3 off, key 1 text "old"), so passing requires Load to
// reset both when the profile holds nothing.
TEST(MarkerSet, EmptyProfileGivesDefaults) {
    MemoryProfileStore profile;
    CMarkerSet set;
    set.m_bActive[2] = 0;
    set.SetText(1, "old");
    set.Load(profile);
    for (int k = 1; k <= 9; ++k) {
        EXPECT_TRUE(set.IsActive(k)) << k;
        EXPECT_EQ(set.Text(k), " ") << k;
        EXPECT_EQ(set.m_colour[k - 1], CMarkerSet::kDefaultColours[k - 1]) << k;
    }
    EXPECT_EQ(set.m_colour[4], 0x3264C8u);  // key 5: red 200, green 100, blue 50 as 0x00BBGGRR
}

TEST(MarkerSet, TextsSplitAtTheSeparator) {
    struct Case {
        const char* stored;
        std::vector<std::string> expect;
    } cases[] = {
        {"a|b||||||||", {"a", "b", "", "", "", "", "", "", ""}},
        {"abc", {"", "", "", "", "", "", "", "", ""}},  // no separator: every text empty
        {"1|2|3|4|5|6|7|8|9|10|11|", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        // Once the stored text is used up, the rest keep the single space.
        {"x|", {"x", " ", " ", " ", " ", " ", " ", " ", " "}},
        // Parts over 10 bytes are cut, never inside a character.
        {"abcdefghijkl|\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9|", {"abcdefghij", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", " ", " ", " ", " ", " ", " ", " "}},
        // Invalid UTF-8 stays within the ten bytes.
        {"\xFF\xFE\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80|", {"\xFF", " ", " ", " ", " ", " ", " ", " ", " "}},
    };
    // A fresh profile and set per case, so no case inherits another's texts.
    for (const Case& c : cases) {
        MemoryProfileStore profile;
        profile.WriteProfileString("settings", "Marker Text", c.stored);
        CMarkerSet set;
        set.Load(profile);
        EXPECT_EQ(Texts(set), c.expect) << c.stored;
    }
}

// Only bits 0 to 15 count, bit k-1 for key k. For example, 5 sets bits 0 and 2, giving keys 1 and
// 3. 0x10100 loses bit 16 and keeps bit 8, giving key 9. INT32_MIN has only bit 31 set, giving
// none.
TEST(MarkerSet, ActiveFlagsFromTheLowSixteenBits) {
    struct Case {
        int stored;
        std::vector<int> active;
    } cases[] = {{5, {1, 3}}, {0, {}}, {0x10000 | 0x100, {9}}, {-1, {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {INT32_MIN, {}}};
    for (const Case& c : cases) {
        MemoryProfileStore profile;
        profile.WriteProfileInt("settings", "Mrk_Active", c.stored);
        CMarkerSet set;
        set.Load(profile);
        std::vector<int> active;
        for (int k = 1; k <= 9; ++k)
            if (set.IsActive(k)) active.push_back(k);
        EXPECT_EQ(active, c.active) << c.stored;
    }
    // A string too long for an int, stored where an int is read.
    MemoryProfileStore huge;
    huge.WriteProfileString("settings", "Mrk_Active", "99999999999999");
    CMarkerSet set;
    set.Load(huge);
    EXPECT_TRUE(set.IsActive(9));  // clamped to INT_MAX, whose low bits are all set
}

// 20 bytes fill exactly five 4-byte colours; 40 and 1000 bytes still replace only the nine colours
// there are.
TEST(MarkerSet, ColoursReplacedByTheBytesPresentAndNoMore) {
    struct Case {
        size_t bytes;
        int replaced;  // whole colours replaced
    } cases[] = {{20, 5}, {36, 9}, {40, 9}, {1000, 9}, {0, 0}};
    for (const Case& c : cases) {
        MemoryProfileStore profile;
        profile.WriteProfileBinary("settings", "Markers", Bytes(c.bytes, 1));
        CMarkerSet set;
        set.Load(profile);
        for (int i = 0; i < 9; ++i) {
            // b is the first of colour i's four bytes, assembled little-endian. Colour 0 from
            // Bytes(n, 1) is therefore 0x04030201.
            const uint32_t b = static_cast<uint32_t>(1 + 4 * i);
            const uint32_t expect = i < c.replaced ? (b | (b + 1) << 8 | (b + 2) << 16 | (b + 3) << 24)
                                                   : CMarkerSet::kDefaultColours[i];
            EXPECT_EQ(set.m_colour[i], expect) << c.bytes << " colour " << i;
        }
    }
    // A part of a colour replaces only its own bytes; bad hex reads as absent.
    MemoryProfileStore partial;
    // Two bytes replace only the low two bytes of colour 0. Key 1's default 0x000000FF keeps its
    // zero upper bytes, so the result is 0x00002211.
    partial.WriteProfileBinary("settings", "Markers", {0x11, 0x22});
    CMarkerSet set;
    set.Load(partial);
    EXPECT_EQ(set.m_colour[0], 0x002211u);
    EXPECT_EQ(set.m_colour[1], CMarkerSet::kDefaultColours[1]);
    MemoryProfileStore bad;
    bad.WriteProfileString("settings", "Markers", "hex:zz");
    // The same set is loaded again, so this also shows that Load puts back the default over the
    // colour the previous load replaced.
    set.Load(bad);
    EXPECT_EQ(set.m_colour[0], CMarkerSet::kDefaultColours[0]);
}

TEST(MarkerSet, SaveWritesActiveColoursTextInThatOrder) {
    MemoryProfileStore profile;
    CMarkerSet set;
    for (int k = 1; k <= 9; ++k) {
        // Keys 1 and 3 active, so the saved flags must be bits 0 and 2, that is 5.
        set.m_bActive[k - 1] = k == 1 || k == 3;
        set.SetText(k, k == 1 ? "x" : "");
    }
    set.m_colour[8] = 0x00ABCDEF;
    set.Save(profile);
    EXPECT_EQ(profile.writes,
              (std::vector<std::string>{"settings/Mrk_Active", "settings/Markers", "settings/Marker Text"}));
    EXPECT_EQ(profile.GetProfileInt("settings", "Mrk_Active", -1), 5);
    // Nine texts, each followed by the separator: "x" then eight empty texts, which gives nine
    // '|'.
    EXPECT_EQ(profile.GetProfileString("settings", "Marker Text"), "x|||||||||");
    const auto bytes = profile.GetProfileBinary("settings", "Markers");
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 36u);
    // Colour 8 occupies bytes 32 to 35, least significant first, so 0xEF leads and the zero top
    // byte ends.
    EXPECT_EQ((*bytes)[32], 0xEF);
    EXPECT_EQ((*bytes)[35], 0x00);
    EXPECT_EQ((*bytes)[0], 0xFF);  // key 1: red, little-endian 0x000000FF
}

TEST(MarkerSet, RandomProfilesLoadWithinTheSetAndRoundTrip) {
    // Fixed seed, so a failing round repeats with the same profile.
    std::mt19937 rng(20261212);
    for (int round = 0; round < 2000; ++round) {
        MemoryProfileStore profile;
        std::string text(rng() % 200, ' ');
        // About a quarter of the characters are separators; the rest are arbitrary bytes,
        // including zero and invalid UTF-8.
        for (char& ch : text) ch = static_cast<char>(rng() % 4 == 0 ? '|' : rng() % 256);
        profile.WriteProfileString("settings", "Marker Text", text);
        profile.WriteProfileInt("settings", "Mrk_Active", static_cast<int>(rng()));
        profile.WriteProfileBinary("settings", "Markers", Bytes(rng() % 64, static_cast<uint8_t>(rng())));
        CMarkerSet set;
        set.Load(profile);
        for (int k = 0; k < 9; ++k) {
            ASSERT_LE(std::string(set.m_szText[k]).size(), CMarkerSet::kTextBytes);
            // Each text buffer has kTextBytes + 1 slots, and the last is always the terminator
            // whatever was stored.
            ASSERT_EQ(set.m_szText[k][CMarkerSet::kTextBytes], '\0');
        }
        MemoryProfileStore again;
        // Whatever Load accepted must survive Save and a second Load unchanged.
        set.Save(again);
        CMarkerSet reloaded;
        reloaded.Load(again);
        ASSERT_EQ(Texts(reloaded), Texts(set)) << round;
        for (int k = 0; k < 9; ++k) {
            ASSERT_EQ(reloaded.m_colour[k], set.m_colour[k]);
            ASSERT_EQ(reloaded.m_bActive[k], set.m_bActive[k]);
        }
    }
}

namespace {
// expectPosition is the trace the marker must carry. Under the time (0x80) and key (0xFF) triggers
// it is the current channel's last trace, 731. Under the wheel trigger (0x00) it is position times
// wheel sign: -12 × -1 = 12.
struct KeyCase {
    const char* name;
    uint8_t trig;
    int wheelSign, position;
    int key;
    bool measuring;
    bool expectMarker;
    int32_t expectPosition;
};

class MarkerKeysWithSet : public ::testing::TestWithParam<KeyCase> {};
}  // namespace

TEST_P(MarkerKeysWithSet, MarksEveryUsedChannelForActiveKeysOnly) {
    const KeyCase& c = GetParam();
    test::MeasureController ctl(test::MeasureController::Options{false, -1});
    CMarkerSet set;
    // Index 3 is key 4, so the "inactive" case presses a key that exists but is switched off.
    set.m_bActive[3] = 0;  // key 4 off
    // The app asks the set whether a key is active, so the test controls which keys mark.
    ctl.app.m_isMarkerKeyActive = [&set](int key) { return set.IsActive(key); };
    ctl.UseChannels({{0, 0}, {1, 1}});  // A1 and B2
    ctl.FileNew();
    // Each used channel gets a marker file of its own in the test folder; only these two are
    // created.
    for (auto [s, ch] : {std::pair{0, 0}, std::pair{1, 1}}) {
        CMarkerList& list = ctl.state.m_radarData.m_markers[s][ch];
        list.m_strPath = ctl.folder + "/m" + std::to_string(s) + std::to_string(ch) + ".mrk";
        ASSERT_EQ(list.Create(), 0);
    }
    ctl.state.m_measParams.m_nTrigType = c.trig;
    // The current channel is B2, slot 1, channel 1. Its last trace, 731, is the position for time
    // and key triggers.
    ctl.state.m_measParams.m_nCurSlot = 1;
    ctl.state.m_measParams.m_nCurChannel = 1;
    ctl.Channel(1, 1).m_nLastTrace = 731;
    ctl.state.m_nWheelSign = c.wheelSign;
    ctl.state.m_nPosition = c.position;
    ctl.state.m_bMeasuring = c.measuring;
    ctl.app.OnMarkerKey(c.key);
    ctl.state.m_bMeasuring = false;
    for (auto [s, ch] : {std::pair{0, 0}, std::pair{1, 1}}) {
        CMarkerList& list = ctl.state.m_radarData.m_markers[s][ch];
        // Closing writes the list out, so the file read below reflects what the key added.
        list.Close(false);
        const std::string file = ctl.ReadFile(list.m_strPath);
        if (!c.expectMarker) {
            EXPECT_TRUE(list.m_markers.empty()) << c.name;
            // A marker line contains tabs, so a file without any holds no marker.
            EXPECT_EQ(file.find('\t'), std::string::npos) << c.name;
            continue;
        }
        ASSERT_EQ(list.m_markers.size(), 1u) << c.name;
        EXPECT_EQ(list.m_markers[0].m_nTrace, c.expectPosition);
        EXPECT_EQ(list.m_markers[0].m_nNumber, 0);
        EXPECT_EQ(list.m_markers[0].m_nType, c.key);
        // A marker line is the trace, the number 0 and the key, separated by tabs.
        EXPECT_NE(file.find(std::to_string(c.expectPosition) + "\t0\t" + std::to_string(c.key)), std::string::npos)
            << c.name << ": " << file;
    }
    // A2 (slot 0, channel 1) is not used, so the key leaves it alone.
    EXPECT_TRUE(ctl.state.m_radarData.m_markers[0][1].m_markers.empty());  // not used
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MarkerKeysWithSet,
    ::testing::Values(KeyCase{"inactive", 0x80, 1, 0, 4, true, false, 0},
                      KeyCase{"idle", 0x80, 1, 0, 2, false, false, 0},
                      KeyCase{"time", 0x80, 1, 0, 2, true, true, 731},
                      KeyCase{"key", 0xFF, 1, 0, 9, true, true, 731},
                      KeyCase{"wheel", 0x00, -1, -12, 2, true, true, 12}),
    [](const auto& p) { return std::string(p.param.name); });

// The keys' messages wait among the posts. Handled in their turn they mark; a stop that comes ahead of them
// sets them first, in their order, and their messages then add nothing.
TEST(MarkerKeys, AStopAheadOfTheKeysMessagesSetsThemFirstAndOnce) {
    test::MeasureController ctl(test::MeasureController::Options{false, -1});
    ctl.UseChannels({{0, 0}});
    ctl.FileNew();
    CMarkerList& list = ctl.state.m_radarData.m_markers[0][0];
    list.m_strPath = ctl.folder + "/m.mrk";
    ASSERT_EQ(list.Create(), 0);
    ctl.state.m_measParams.m_nTrigType = 0x80;
    ctl.state.pisOn = true;
    ctl.state.m_bMeasuring = true;
    auto marks = [&] {
        std::vector<std::pair<int32_t, int>> m;
        for (const RadarMarker& r : list.m_markers) m.emplace_back(r.m_nTrace, r.m_nType);
        return m;
    };

    ctl.Channel(0, 0).m_nLastTrace = 10;
    // Queued keys only post a message; the marker is taken at the trace current when the message
    // is handled, here 10.
    ctl.app.QueueMarkerKey(3);
    ctl.Pump();
    ctl.Channel(0, 0).m_nLastTrace = 20;
    ctl.app.QueueMarkerKey(7);
    ctl.app.QueueMarkerKey(3);
    // Both keys pressed at trace 20 are still waiting when the stop comes.
    EXPECT_EQ(ctl.posts.Size(), 2u);
    // The stop handles the waiting keys first, in queue order, both at trace 20.
    ASSERT_TRUE(ctl.Stop());
    const std::vector<std::pair<int32_t, int>> expected = {{10, 3}, {20, 7}, {20, 3}};
    EXPECT_EQ(marks(), expected);
    // Pumping after the stop reaches the same posts, which must add no duplicates.
    ctl.Pump();
    EXPECT_EQ(marks(), expected);

    // The stop cleared measuring, so a key now marks nothing.
    ctl.app.QueueMarkerKey(3);  // no measurement: nothing
    ctl.Pump();
    EXPECT_EQ(marks(), expected);
    list.Close(false);
    const std::string file = ctl.ReadFile(list.m_strPath);
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 4) << file;  // the header line and three markers
    EXPECT_NE(file.find("20\t0\t7"), std::string::npos) << file;
}
