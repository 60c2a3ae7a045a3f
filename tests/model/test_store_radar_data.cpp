// Naming, numbering, creating, opening and closing a measurement's data files.
#include <gtest/gtest.h>

#include "resources/string_ids.h"
#include "store_fixture.h"

namespace gpr {
namespace {

using namespace gpr::test;

// Use enables a slot and channel in the parameters, sets its sensor flag and gives it eight
// samples. These are the inputs StartRecording reads.
class RadarDataTest : public ::testing::Test {
protected:
    void Use(int slot, int channel, bool sensor = false) {
        env.param(slot, channel).m_bEnabled = true;
        env.param(slot, channel).m_bEmSensor = sensor;
        env.param(slot, channel).m_nSamples = 8;
    }
    std::vector<std::string> Files() { return ListFolder(env.dir.Path()); }
    StoreEnv env;
};

// MakeNextFileName looks at .rd3 entries that start with the base, reads the digits after the one
// byte that follows it, and names the next number, zero-padded to four digits. The base is matched
// case-sensitively, and the byte after the base may be any byte. Other extensions and numbers too
// large to hold are passed over, and bytes after the digits do not matter.
TEST_F(RadarDataTest, NumberSearchTable) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string expect;
    } cases[] = {
        {"empty folder", {}, "Profile_0001"},
        {"highest of the base", {"Profile_0003_A1.rd3", "Profile_0012.rd3", "profile_0020.rd3"}, "Profile_0013"},
        {"byte after the base not examined", {"Profile-0005_A1.rd3"}, "Profile_0006"},
        {"no digits", {"ProfileX.rd3", "Profile.rd3", "Pro.rd3"}, "Profile_0001"},
        {"past four digits", {"Profile_10000_A1.rd3"}, "Profile_10001"},
        {"too large to follow", {"Profile_99999999999.rd3", "Profile_0002.rd3"}, "Profile_0003"},
        {"other extensions", {"Profile_0009_A1.rad", "Profile_0008.rd3x"}, "Profile_0001"},
        {"non-UTF-8 bytes", {"Profile_0007\xff\xfe.rd3"}, "Profile_0008"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh environment, so its folder holds only that case's files.
        StoreEnv e;
        for (const auto& f : c.files) WriteText(e.File(f), "x");
        e.data().MakeNextFileName();
        EXPECT_EQ(e.data().m_strFileName, c.expect);
    }
    StoreEnv e;
    ASSERT_EQ(::mkdir(e.File("Profile_0050_A1.rd3").c_str(), 0755), 0);  // a folder is no measurement
    // The folder is named like a measurement but is passed over, so the number stays at 1.
    e.data().MakeNextFileName();
    EXPECT_EQ(e.data().m_strFileName, "Profile_0001");
}

TEST_F(RadarDataTest, EightSlotNames) {
    env.data().BuildFileNames("Profile_0007.rd3", false);
    // The indexes are zero-based and the names one-based, so m_channel[1][1] is slot B, channel 2.
    const CRadarChannelFile& b2 = env.data().m_channel[1][1];
    EXPECT_EQ(b2.m_strRd3Path, env.folder + "Profile_0007_B2.rd3");
    EXPECT_EQ(b2.m_strRd3Name, "Profile_0007_B2.rd3");
    EXPECT_EQ(b2.m_strRadPath, env.folder + "Profile_0007_B2.rad");
    EXPECT_EQ(env.data().m_markers[1][1].m_strPath, env.folder + "Profile_0007_B2.mrk");
    // The sensor file carries only the slot letter, because a slot has one sensor file for its
    // channels.
    EXPECT_EQ(env.data().m_emSensor[1].m_strPath, env.folder + "Profile_0007_B.em");
    // The GPS path follows the channel pattern with the .cor extension.
    EXPECT_EQ(env.gps(1, 1).Path(), env.folder + "Profile_0007_B2.cor");
    // Slot index 7 gives the letter H.
    EXPECT_EQ(env.data().m_channel[7][0].m_strRd3Name, "Profile_0007_H1.rd3");
}

// Only enabled channels get .rd3, .rad and .mrk files. A slot's .em file follows the sensor flag
// of its first channel alone, whether or not that channel is enabled, so C.em is made and D.em is
// not.
TEST_F(RadarDataTest, StartCreatesTheFilesOfUsedChannelsAndSensorSlots) {
    Use(0, 0);
    Use(2, 0, /*sensor*/ true);  // C1: its flag switches slot C's sensor...
    env.param(2, 0).m_bEnabled = false;  // ...although C1 itself is not used
    Use(2, 1);
    Use(3, 1, /*sensor*/ true);  // D2's own flag does not count
    ASSERT_EQ(env.data().StartRecording(), 0);
    ASSERT_EQ(env.data().WriteRadHeaders(), 0);
    EXPECT_EQ(Files(), (std::vector<std::string>{"Profile_0001_A1.mrk", "Profile_0001_A1.rad", "Profile_0001_A1.rd3",
                                                 "Profile_0001_C.em", "Profile_0001_C2.mrk", "Profile_0001_C2.rad",
                                                 "Profile_0001_C2.rd3", "Profile_0001_D2.mrk", "Profile_0001_D2.rad",
                                                 "Profile_0001_D2.rd3"}));
    EXPECT_EQ(ReadFileBytes(env.File("Profile_0001_A1.mrk")), "HEADER VERSION:100\r\n");
    EXPECT_TRUE(env.data().m_channel[2][1].IsRecording());
    // C1 is disabled, so its record stays closed even though its flag made C.em.
    EXPECT_FALSE(env.data().m_channel[2][0].IsOpen());
    // The record's sample count is copied from the parameter Use set.
    EXPECT_EQ(env.data().m_channel[0][0].m_nSamples, 8);
    // A clean start posts no notice.
    EXPECT_EQ(env.notices.Count(), 0u);
}

// StartRecording passes over any number for which some file of the set already exists, with any
// extension. That includes a .mrk, a .rad that is a dangling symlink and, with the GPS port open,
// a .cor. The leftover files are left untouched.
TEST_F(RadarDataTest, LeftoverFilesOfAnyKindPushTheNumberOn) {
    Use(0, 0);
    WriteText(env.File("Profile_0012_A1.rd3"), "");
    WriteText(env.File("Profile_0013_A1.mrk"), "leftover");
    // A symlink that points nowhere still takes its number.
    ASSERT_EQ(::symlink("/nonexistent", env.File("Profile_0014_A1.rad").c_str()), 0);
    env.gpsOpen = true;
    WriteText(env.File("Profile_0015_A1.cor"), "gps");
    ASSERT_EQ(env.data().StartRecording(), 0);
    EXPECT_EQ(env.data().m_strFileName, "Profile_0016");
    EXPECT_EQ(ReadFileBytes(env.File("Profile_0013_A1.mrk")), "leftover");
    // With the port open, the GPS file of the enabled channel is opened for the new number.
    EXPECT_TRUE(env.gps(0, 0).m_open);
}

// A dot inside the base is not taken for an extension, so the numbered names keep site.2 whole.
TEST_F(RadarDataTest, DottedBaseNamesKeepTheirDots) {
    Use(0, 0);
    env.base = "site.2";
    ASSERT_EQ(env.data().StartRecording(), 0);
    EXPECT_TRUE(Exists(env.File("site.2_0001_A1.rd3")));
    // A second start in the same folder moves on to the next number.
    ASSERT_EQ(env.data().StartRecording(), 0);
    EXPECT_TRUE(Exists(env.File("site.2_0002_A1.rd3")));
    EXPECT_FALSE(Exists(env.File("site_0001_A1.rd3")));
}

// A unit without slots records slot 0, channel 0 only, whatever the current slot and channel or
// other enabled channels say. Its names carry no slot letter or channel number.
TEST_F(RadarDataTest, OneSlotUnitRecordsSlotZeroChannelZeroOnly) {
    env.unit.slotted = false;
    Use(0, 0, /*sensor*/ true);
    Use(1, 1);
    env.params.m_nCurSlot = 1;
    env.params.m_nCurChannel = 1;
    // A sensor path left over from an earlier naming is replaced, not reused. The old file keeps
    // its content, and Profile_0001.em is made.
    env.data().m_emSensor[0].m_strPath = env.File("Other_0003_A.em");  // from an earlier eight-slot naming
    WriteText(env.File("Other_0003_A.em"), "1 2 3 4 5\n");
    ASSERT_EQ(env.data().StartRecording(), 0);
    ASSERT_EQ(env.data().WriteRadHeaders(), 0);
    EXPECT_EQ(Files(), (std::vector<std::string>{"Other_0003_A.em", "Profile_0001.em", "Profile_0001.mrk",
                                                 "Profile_0001.rad", "Profile_0001.rd3"}));
    EXPECT_EQ(ReadFileBytes(env.File("Other_0003_A.em")), "1 2 3 4 5\n");
    EXPECT_TRUE(env.data().m_channel[0][0].IsRecording());
    // B2 was enabled but stays closed on this unit.
    EXPECT_FALSE(env.data().m_channel[1][1].IsOpen());
    EXPECT_EQ(env.data().m_channel[0][0].m_strRd3Name, "Profile_0001.rd3");
}

// OpenForViewing loads the named set into the current slot and channel. It takes the trace count
// from the .rd3 size and the samples and stacks from the .rad header, loads the markers, and uses
// the .em file named with the slot letter, ahead of the plain one. A name without a slot suffix
// uses the plain names, including the plain .em file.
TEST_F(RadarDataTest, ViewingFindsTheSlotsSensorFile) {
    WriteText(env.File("Profile_0007_B2.rad"), "SAMPLES:4\r\nSTACKS:16\r\n");
    WriteRd3(env.File("Profile_0007_B2.rd3"), 5, 4);
    WriteText(env.File("Profile_0007_B2.mrk"), "HEADER VERSION:100\r\n3\t0\t2\r\n");
    WriteText(env.File("Profile_0007_B.em"), "0 1 2 3 4\n1 5 6 7 8\n");
    WriteText(env.File("Profile_0007.em"), "0 9 9 9 9\n");
    env.params.m_nCurSlot = 1;
    env.params.m_nCurChannel = 1;
    env.viewOnly = true;
    EXPECT_EQ(env.data().OpenForViewing("Profile_0007_B2"), 0);
    CRadarChannelFile& b2 = env.data().m_channel[1][1];
    // 5 traces of 4 samples.
    EXPECT_EQ(b2.m_nLastTrace, 5);
    EXPECT_EQ(env.params.m_param[1][1].m_nStacks, 16);
    EXPECT_EQ(env.data().m_markers[1][1].m_markers.size(), 1u);
    EXPECT_EQ(env.data().m_emSensor[1].Size(), 2u);
    // The display store gives the last trace, 4, as read from the file.
    EXPECT_TRUE(IsTrace(b2.m_pRing->GetTrace(4), 4, 4));
    EXPECT_EQ(b2.AppendTrace(nullptr, 0), kAppendNoFile);  // viewing never writes

    // CloseAll between the two opens, so nothing from the B2 set remains loaded.
    env.data().CloseAll();
    WriteText(env.File("Profile_0007.rad"), "SAMPLES:4\r\n");
    WriteRd3(env.File("Profile_0007.rd3"), 2, 4);
    EXPECT_EQ(env.data().OpenForViewing("Profile_0007"), 0);
    EXPECT_EQ(env.data().m_emSensor[1].m_strPath, env.File("Profile_0007.em"));
    EXPECT_EQ(env.data().m_emSensor[1].Size(), 1u);
    // The same record now carries the plain name.
    EXPECT_EQ(b2.m_strRd3Name, "Profile_0007.rd3");
}

// Sets copied from media that upper-case names: every file of the set is found whatever the case of its
// extension; the picked file's own spelling wins when both spellings exist.
TEST_F(RadarDataTest, ViewingTakesTheSetsFilesInAnyCase) {
    struct Case {
        const char* what;
        const char* open;  // the name given to the store
        std::vector<std::string> ext;  // spellings of .rd3, .rad, .mrk, .em on disk
        int traces;
    };
    // The name may be given with its extension in any case or as the stem alone.
    const Case cases[] = {
        {"all upper case", "UP.RD3", {".RD3", ".RAD", ".MRK", ".EM"}, 3},
        {"mixed, picked by stem", "Mix", {".Rd3", ".RAD", ".mrk", ".Em"}, 4},
        {"lower case", "low.rd3", {".rd3", ".rad", ".mrk", ".em"}, 5},
    };
    for (const Case& c : cases) {
        // The stem is the name up to its first dot, or all of it when there is none. find then
        // gives npos, and substr takes the whole string, so "Mix" stays "Mix".
        const std::string stem = std::string(c.open).substr(0, std::string(c.open).find('.'));
        WriteText(env.File(stem + c.ext[1]), "SAMPLES:4\r\n");
        WriteRd3(env.File(stem + c.ext[0]), c.traces, 4);
        WriteText(env.File(stem + c.ext[2]), "HEADER VERSION:100\r\n1\t0\t2\r\n");
        WriteText(env.File(stem + c.ext[3]), "0 1 2 3 4\n1 5 6 7 8\n");
        env.viewOnly = true;
        ASSERT_EQ(env.data().OpenForViewing(c.open), 0) << c.what;
        CRadarChannelFile& ch = env.data().m_channel[0][0];
        EXPECT_EQ(ch.m_nLastTrace, c.traces) << c.what;
        // The record keeps the spelling found on disk, not the one given.
        EXPECT_EQ(ch.m_strRd3Name, stem + c.ext[0]) << c.what;
        EXPECT_EQ(env.data().m_markers[0][0].m_markers.size(), 1u) << c.what;
        EXPECT_EQ(env.data().m_emSensor[0].Size(), 2u) << c.what;
        // Each case is closed before the next, so counts and markers do not carry over.
        env.data().CloseAll();
    }
    // Both spellings: "UP.RD3" takes "UP.RAD", "Up.rd3" its lower-case header.
    WriteText(env.File("Two.RAD"), "SAMPLES:4\r\n");
    WriteRd3(env.File("Two.RD3"), 6, 4);
    WriteText(env.File("Two.rad"), "SAMPLES:2\r\n");
    WriteRd3(env.File("Two.rd3"), 7, 2);
    ASSERT_EQ(env.data().OpenForViewing("Two.RD3"), 0);
    // 6 traces means Two.RD3 was read with Two.RAD's 4 samples. Its 48 bytes read with 2 samples
    // would count 12.
    EXPECT_EQ(env.data().m_channel[0][0].m_nLastTrace, 6);
    env.data().CloseAll();
    ASSERT_EQ(env.data().OpenForViewing("Two.rd3"), 0);
    // 7 traces means Two.rd3 was read with Two.rad's 2 samples. Its 28 bytes read with 4 samples
    // would count 3.
    EXPECT_EQ(env.data().m_channel[0][0].m_nLastTrace, 7);
    env.data().CloseAll();
    // New files stay lower case, and never take the number of a stored set in another case.
    env.unit.slotted = false;
    Use(0, 0);
    env.viewOnly = false;
    env.base = "UP";
    // An upper-case .RD3 with the same base still takes number 4, so the new set becomes 5.
    WriteRd3(env.File("UP_0004.RD3"), 1, 4);
    ASSERT_EQ(env.data().StartRecording(), 0);
    EXPECT_EQ(env.data().m_channel[0][0].m_strRd3Name, "UP_0005.rd3");
    // The new names use lower-case extensions.
    EXPECT_TRUE(Exists(env.File("UP_0005.rd3")));
    EXPECT_TRUE(Exists(env.File("UP_0005.mrk")));
}

TEST_F(RadarDataTest, ABlockedSecondFileStopsTheStartAndCloseAllClosesTheRest) {
    Use(0, 0);
    Use(0, 1);
    Use(1, 0);
    const int before = OpenDescriptors();
    ASSERT_EQ(::mkdir(env.File("Profile_0001_A2.rd3").c_str(), 0755), 0);
    EXPECT_EQ(env.data().StartRecording(), 5);
    EXPECT_EQ(env.notices.CountId(IDS_DATA_CONTAINER_ERROR), 1u);
    EXPECT_EQ(env.notices.Notices()[0].text,
              "Error. Cannot create radar data container\n" + env.File("Profile_0001_A2.rd3") + ": Is a directory");
    EXPECT_TRUE(env.data().m_channel[0][0].IsRecording());
    EXPECT_FALSE(env.data().m_channel[0][1].IsOpen());
    EXPECT_FALSE(env.data().m_channel[1][0].IsOpen());
    // The failed start leaves A1's descriptors open.
    EXPECT_GT(OpenDescriptors(), before);
    env.data().CloseAll();
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(env.data().m_strFileName, "");
}

// A second start first closes the open files. The descriptor count matches the first start, the
// old files keep their bytes, and markers, sensor rows and the trace count are reset for the new
// number. The GPS file moves to the new name.
TEST_F(RadarDataTest, StartingOverOpenRecordsClosesThemFirst) {
    Use(0, 0, /*sensor*/ true);
    env.gpsOpen = true;
    const int before = OpenDescriptors();
    ASSERT_EQ(env.data().StartRecording(), 0);
    ASSERT_EQ(env.data().WriteRadHeaders(), 0);
    const int open = OpenDescriptors();
    CRadarChannelFile& a1 = env.data().m_channel[0][0];
    int16_t v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(a1.AppendTrace(v, 8), 0);
    // The caller, not AppendTrace, moves m_nLastTrace on, as the Append helper in the .rd3 tests
    // does.
    a1.m_nLastTrace = 1;
    env.data().m_markers[0][0].AddMarker(0, 0, 1);
    env.data().m_emSensor[0].Append(0, 1, 2, 3, 4);
    // A snapshot of the old samples, compared after the restart.
    const std::string rd3 = ReadFileBytes(env.File("Profile_0001_A1.rd3"));

    ASSERT_EQ(env.data().StartRecording(), 0);  // an unused channel made current after a stop
    ASSERT_EQ(env.data().WriteRadHeaders(), 0);
    EXPECT_EQ(env.data().m_strFileName, "Profile_0002");
    // The count is unchanged because the old files were closed before the new ones opened.
    EXPECT_EQ(OpenDescriptors(), open);
    EXPECT_EQ(ReadFileBytes(env.File("Profile_0001_A1.rd3")), rd3);
    // The sensor row written before the restart is on disk.
    EXPECT_EQ(ReadFileBytes(env.File("Profile_0001_A.em")), "0\t1\t2\t3\t4\r\n");
    EXPECT_TRUE(env.data().m_markers[0][0].m_markers.empty());
    EXPECT_EQ(env.data().m_emSensor[0].Size(), 0u);
    EXPECT_EQ(a1.m_nLastTrace, 0);
    EXPECT_EQ(a1.AppendTrace(v, 8), 0);  // the new file starts at trace 0
    EXPECT_EQ(env.notices.Count(), 0u);  // the GPS file reopened for the new measurement
    EXPECT_EQ(env.gps(0, 0).Path(), env.File("Profile_0002_A1.cor"));
    env.data().CloseAll();
    EXPECT_EQ(OpenDescriptors(), before);
}

// A folder given without a trailing separator still gets one. Base names containing a slash are
// refused with 5 and a notice, and nothing is created in the folder or outside it.
TEST_F(RadarDataTest, FolderWithoutSeparatorAndBaseNamesWithSlashes) {
    Use(0, 0);
    env.folder = env.dir.Path();  // no trailing "/"
    ASSERT_EQ(env.data().StartRecording(), 0);
    EXPECT_TRUE(Exists(env.File("Profile_0001_A1.rd3")));
    env.data().CloseAll();

    TempDir other;
    env.folder = other.Path();
    for (const char* base : {"a/b", "../escape", "/abs"}) {
        env.base = base;
        env.notices.Clear();
        EXPECT_EQ(env.data().StartRecording(), 5) << base;
        EXPECT_EQ(env.notices.CountId(IDS_DATA_CONTAINER_ERROR), 1u);
    }
    EXPECT_TRUE(ListFolder(other.Path()).empty());
    // "../escape" would have landed in the parent of the first folder, and no such file exists
    // there.
    EXPECT_FALSE(Exists(env.dir.Path() + "/../escape_0001_A1.rd3"));
}

// GPS files open for enabled channels when the port is open. A GPS file that cannot be opened
// posts a notice, but the start still returns 0 and the radar record goes on recording.
TEST_F(RadarDataTest, GpsFilesOpenWhenThePortIsOpenAndFailuresAreShown) {
    Use(0, 0);
    Use(0, 1);
    env.gpsOpen = true;
    ASSERT_EQ(env.data().StartRecording(), 0);
    EXPECT_TRUE(env.gps(0, 0).m_open);
    EXPECT_TRUE(env.gps(0, 1).m_open);
    EXPECT_FALSE(env.gps(1, 0).m_open);

    // A GPS file that cannot be opened: message 132 and the start goes on.
    env.data().CloseAll();
    // Refuse points the file at a path inside a missing folder, whatever name it is given.
    struct Refuse : FakeGpsFile {
        void SetFileName(const std::string&) override { m_path = "/nonexistent/dir/x.cor"; }
    };
    // The A2 GPS object is swapped, so the store opens Refuse for that channel.
    env.data().m_gps[0][1] = std::make_unique<Refuse>();
    ASSERT_EQ(env.data().StartRecording(), 0);
    EXPECT_EQ(env.notices.CountId(IDS_GPS_CONTAINER_ERROR), 1u);
    EXPECT_EQ(env.notices.Notices()[0].text, "Error. Cannot create GPS data container");
    EXPECT_TRUE(env.data().m_channel[0][1].IsRecording());
}

// WriteRadHeaders gives 6 when one header cannot be written, here D2 because its path is a folder.
// The other channel's header is still written.
TEST_F(RadarDataTest, HeaderWriteFailuresAreReported) {
    Use(0, 0);
    Use(3, 1);
    ASSERT_EQ(env.data().StartRecording(), 0);
    ASSERT_EQ(::mkdir(env.File("Profile_0001_D2.rad").c_str(), 0755), 0);  // renaming over a folder fails
    EXPECT_EQ(env.data().WriteRadHeaders(), 6);
    EXPECT_TRUE(Exists(env.File("Profile_0001_A1.rad")));
}

// A failure on A1's header, the first one, does not stop D2's header from being written with its
// own trace count.
TEST_F(RadarDataTest, AHeaderThatCannotBeWrittenDoesNotKeepTheOthersFromTheirCounts) {
    Use(0, 0);
    Use(3, 1);
    ASSERT_EQ(env.data().StartRecording(), 0);
    ASSERT_EQ(::mkdir(env.File("Profile_0001_A1.rad").c_str(), 0755), 0);
    env.data().m_channel[3][1].m_nLastTrace = 42;
    EXPECT_EQ(env.data().WriteRadHeaders(), 6);
    // The header text holds LAST TRACE: followed by the record's m_nLastTrace.
    EXPECT_NE(ReadFileBytes(env.File("Profile_0001_D2.rad")).find("LAST TRACE:42"), std::string::npos);
}

// CloseAll with nothing open touches no file and no descriptor, but it still resets the sample
// count, the trace count and the file name.
TEST_F(RadarDataTest, CloseAllOnAnIdleStoreChangesNothing) {
    WriteText(env.File("keep.rd3"), "abc");
    env.data().m_channel[2][1].m_nSamples = 99;
    env.data().m_channel[2][1].m_nLastTrace = 7;
    const int before = OpenDescriptors();
    env.data().CloseAll();
    EXPECT_EQ(Files(), std::vector<std::string>{"keep.rd3"});
    EXPECT_EQ(env.data().m_channel[2][1].m_nSamples, 0);
    EXPECT_EQ(env.data().m_channel[2][1].m_nLastTrace, 0);
    EXPECT_EQ(env.data().m_strFileName, "");
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace gpr
