/*
 * Exercises the record writer KGPSData and the handler HandleGpsFix against an in-memory profile
 * and a temporary folder. A Files object sets the profile's output format and hands out
 * GpsFileLinks whose callbacks return its current fix and sentence. Each writer is built on those
 * links and given a file name. It is then opened with a starting count, written once per count and
 * closed before its bytes are read back. FixHandlerRig wires a grid of eight by two such writers
 * into GpsFixTargets, so each call to Fix runs the handler once over every channel.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <GeographicLib/TransverseMercator.hpp>
#include <array>
#include <clocale>
#include <fstream>
#include <memory>

#include "gps_fixtures.h"
#include "memory_profile_store.h"
#include "platform/profile_store.h"
#include "positioning/gps_data.h"
#include "positioning/gps_fix_handler.h"
#include "positioning/ole_date.h"
#include "temp_dir.h"

namespace gpr {
namespace {

using test::kPartGga;
using test::ReadFileBytes;
using test::TempDir;

// Matches the fields of kPartGga: 48° 7.038' gives 48.1173 and 11° 31' gives 11.51666…, which the
// expected lines print to eleven decimals.
GpsFix PartFix() {
    GpsFix f;
    f.latitude = 48.0 + 7.038 / 60;
    f.longitude = 11.0 + 31.0 / 60;
    f.altitude = 545.4;
    f.hdop = 0.9f;
    f.fixTime = OleDateFromCivil({2024, 3, 14, 12, 35, 19});
    f.ns = "N";
    f.ew = "E";
    return f;
}

// The application's side as the writers see it: a profile, the current fix, the current sentence.
struct Files {
    TempDir dir;
    MemoryProfileStore profile;
    // The links read fix and sentence at each call, so a test may change them after a writer
    // exists and the next WriteRecord sees the new values.
    GpsFix fix = PartFix();
    std::string sentence = kPartGga;
    GpsFileLinks links;

    explicit Files(int format) {
        profile.WriteProfileInt("GPS Settings", "Output format", format);
        links.profile = &profile;
        // Capturing this ties the links to this object, so a Files must stay where it was built.
        links.currentFix = [this] { return fix; };
        links.currentSentence = [this] { return sentence; };
    }
    // The default name ends in .rd3, which the writer swaps for the format's own extension; each
    // call makes a new writer on the same links.
    std::unique_ptr<KGPSData> Writer(const std::string& name = "line_0001_A1.rd3") {
        auto w = std::make_unique<KGPSData>(&links);
        w->SetFileName(dir.File(name));
        return w;
    }
};

TEST(GpsData, NamesFollowTheFormat) {
    // Indexed by the format value, so entry 0 is format 0.
    const std::array<const char*, 4> ext = {".cor", ".fri", ".utm", ".gga"};
    for (int format = 0; format < 4; ++format) {
        Files f(format);
        EXPECT_EQ(f.Writer()->Path(), f.dir.File(std::string("line_0001_A1") + ext[format]));
    }
    // Format 7 lies outside 0..3, so the base name is kept with no extension added.
    Files other(7);
    EXPECT_EQ(other.Writer()->Path(), other.dir.File("line_0001_A1"));
    // A path without an extension names no file at all (not ".cor" in the working folder).
    EXPECT_EQ(other.Writer("no_extension")->Path(), "");
    Files cor(0);
    auto bare = cor.Writer("no_extension");
    EXPECT_EQ(bare->Path(), "");
    // With an empty path, Open reports failure and creates nothing.
    EXPECT_EQ(bare->Open(0), 0);
    // A point in a folder name is not an extension.
    Files dotted(0);
    KGPSData w(&dotted.links);
    // The only dot sits in a folder name, so the last part has no extension and the path comes
    // back empty.
    w.SetFileName("/data/survey.2024/line");
    EXPECT_EQ(w.Path(), "");
}

TEST(GpsData, ExactLinesOfEachFormat) {
    {
        Files f(0);
        auto w = f.Writer();
        ASSERT_EQ(w->Open(0), 1);
        EXPECT_EQ(w->WriteRecord(17), 1);
        w->Close();
        // A format 0 line has tab-separated fields: count, date, time, latitude and hemisphere,
        // longitude and hemisphere, altitude with M, then HDOP, ending in CR LF.
        EXPECT_EQ(ReadFileBytes(w->Path()),
                  "17\t2024-03-14\t12:35:19\t48.11730000000\tN\t11.51666666667\tE\t545.400\tM\t0.900\r\n");
    }
    {
        Files f(1);
        auto w = f.Writer();
        ASSERT_EQ(w->Open(0), 1);
        w->WriteRecord(17);
        w->Close();
        // Opening at count 0 writes the header line first; records are count, latitude, longitude
        // and a two-decimal altitude, separated by spaces.
        EXPECT_EQ(ReadFileBytes(w->Path()), "EU89-Geodetisk,P,G,HE\r\n17 48.11730000000 11.51666666667 545.40\r\n");
        // Continuing a file (count above 0): no second header.
        ASSERT_EQ(w->Open(18), 1);
        w->WriteRecord(19);
        w->Close();
        // The first record is still there, so reopening adds to the file instead of replacing it.
        EXPECT_EQ(ReadFileBytes(w->Path()),
                  "EU89-Geodetisk,P,G,HE\r\n17 48.11730000000 11.51666666667 545.40\r\n"
                  "19 48.11730000000 11.51666666667 545.40\r\n");
    }
    {
        Files f(2);
        auto w = f.Writer();
        ASSERT_EQ(w->Open(0), 1);
        w->WriteRecord(17);
        w->Close();
        const std::string text = ReadFileBytes(w->Path());
        double north = 0, east = 0, alt = 0;
        int n = 0;
        char zone[8] = {};
        // %7s stops at the tab or CR and leaves room in zone for its terminator.
        ASSERT_EQ(std::sscanf(text.c_str(), "%d\t%lf\t%lf\t%lf\t%7s", &n, &north, &east, &alt, zone), 5) << text;
        EXPECT_EQ(n, 17);
        EXPECT_STREQ(zone, "32U");
        EXPECT_EQ(alt, 545.4);
        double x, y;
        // 9° is the central meridian of zone 32 (6 × 32 − 183), so x is measured from it; the
        // file's easting adds the 500000 m false easting.
        GeographicLib::TransverseMercator::UTM().Forward(9, PartFix().latitude, PartFix().longitude, x, y);
        EXPECT_NEAR(north, y, 0.02);
        EXPECT_NEAR(east, x + 500000, 0.01);
        // 14 characters: tab, "545.400", tab, "32U", CR and LF.
        EXPECT_EQ(text.substr(text.size() - 14), "\t545.400\t32U\r\n");
        // The northing field follows the first tab; its point sits three places before the next
        // tab.
        EXPECT_EQ(text.find('.', text.find('\t') + 1) + 3, text.find('\t', text.find('\t') + 1));  // 2 decimals
    }
    {
        Files f(3);
        auto w = f.Writer();
        ASSERT_EQ(w->Open(0), 1);
        w->WriteRecord(17);
        // After count 17 is written in this format, LastTrace reads one more than that count.
        EXPECT_EQ(w->LastTrace(), 18);
        w->Close();
        EXPECT_EQ(ReadFileBytes(w->Path()), std::string("17,") + kPartGga + "\r\n");
    }
}

TEST(GpsData, SouthWestIsNegativeWhetherByLettersOrBySign) {
    for (int format : {1, 2}) {
        // Each format is run once with positive values and S/W letters, and once with negative
        // values and no letters; both must give the same bytes.
        Files letters(format), signs(format);
        letters.fix.latitude = 45.0;
        letters.fix.longitude = 12.5;
        letters.fix.ns = "S";
        letters.fix.ew = "W";
        signs.fix.latitude = -45.0;
        signs.fix.longitude = -12.5;
        signs.fix.ns = signs.fix.ew = "";
        std::string lines[2];
        int i = 0;
        for (Files* f : {&letters, &signs}) {
            auto w = f->Writer();
            // Count 5 is a continuing count, so no header is written and the file holds just the
            // record.
            ASSERT_EQ(w->Open(5), 1);
            w->WriteRecord(6);
            w->Close();
            lines[i++] = ReadFileBytes(w->Path());
        }
        EXPECT_EQ(lines[0], lines[1]) << format;
        if (format == 1) {
            EXPECT_EQ(lines[0], "6 -45.00000000000 -12.50000000000 545.40\r\n");
        } else {
            // (−12.5 + 180) / 6 = 27.9, which rounds down to 27; adding one gives zone 28. A
            // latitude of −45 lies in the band from −48 to −40, which is G.
            EXPECT_NE(lines[0].find("\t28G\r\n"), std::string::npos) << lines[0];
            EXPECT_EQ(lines[0].substr(0, 4), "6\t50") << lines[0];  // includes the false northing
        }
    }
    // North and east stay as they always were; so do ".cor" lines of either kind.
    Files north(1);
    auto w = north.Writer();
    w->Open(5);
    w->WriteRecord(6);
    w->Close();
    EXPECT_EQ(ReadFileBytes(w->Path()), "6 48.11730000000 11.51666666667 545.40\r\n");

    // Format 0 keeps the signed values and leaves both hemisphere fields empty, as the expected
    // line shows.
    Files tsip(0);
    tsip.fix.latitude = -45.0;
    tsip.fix.longitude = -12.5;
    tsip.fix.ns = tsip.fix.ew = "";
    auto c = tsip.Writer();
    c->Open(5);
    c->WriteRecord(6);
    c->Close();
    EXPECT_EQ(ReadFileBytes(c->Path()), "6\t2024-03-14\t12:35:19\t-45.00000000000\t\t-12.50000000000\t\t545.400\tM\t0.900\r\n");
}

TEST(GpsData, UtmZonesAndRefusals) {
    Files f(2);
    // With W the longitude becomes −122: (−122 + 180) / 6 = 9.67, so the zone is 10; 48.1° north
    // is band U.
    f.fix.longitude = 122.0;
    f.fix.ew = "W";
    auto w = f.Writer();
    ASSERT_EQ(w->Open(0), 1);
    w->WriteRecord(1);
    // A grid value read as degrees is no position: no line, but the count counts as written.
    f.fix.latitude = 257824.838;
    EXPECT_EQ(w->WriteRecord(2), 1);
    EXPECT_EQ(w->LastTrace(), 2);
    w->Close();
    const std::string text = ReadFileBytes(w->Path());
    EXPECT_EQ(text.substr(text.size() - 6), "\t10U\r\n");
    // Only record 1 produced a line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

TEST(GpsData, OpenAndWriteFailures) {
    Files f(0);
    // Not open: nothing written.
    auto w = f.Writer();
    // Writing before Open returns 0.
    EXPECT_EQ(w->WriteRecord(3), 0);
    ASSERT_EQ(w->Open(0), 1);
    EXPECT_EQ(w->Open(0), 0);  // already open
    w->Close();
    EXPECT_EQ(w->WriteRecord(4), 0);

    // A folder that cannot hold files (a plain file stands in its place; root cannot get past that).
    std::ofstream(f.dir.File("blocker")) << "x";
    // The path runs through a regular file, so Open fails and writes keep returning 0.
    auto bad = f.Writer("blocker/line_0001.rd3");
    EXPECT_EQ(bad->Open(0), 0);
    EXPECT_EQ(bad->WriteRecord(1), 0);
}

TEST(GpsData, OtherFormatValueWritesNoLines) {
    Files f(7);
    auto w = f.Writer();
    ASSERT_EQ(w->Open(0), 1);
    // The file is created and the write reports success, but no bytes reach it.
    EXPECT_EQ(w->WriteRecord(3), 1);
    w->Close();
    EXPECT_EQ(ReadFileBytes(f.dir.File("line_0001_A1")), "");
}

TEST(GpsData, CommaDecimalLocaleStillWritesPoints) {
    // The text is copied at once, because the pointer setlocale returns may be overwritten by the
    // next call.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
    Files f(1);
    auto w = f.Writer();
    w->Open(5);
    w->WriteRecord(6);
    w->Close();
    // The locale is restored right after Close, so only the writing runs under comma decimals.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(ReadFileBytes(w->Path()), "6 48.11730000000 11.51666666667 545.40\r\n");
}

// The GPS-fix message against a small stand-in for the record and the store.
struct FixHandlerRig {
    // Each writer gets its own file name m_<s><c>.rd3 but shares the one set of links. The target
    // callbacks read the rig's arrays, so tests steer the handler by editing used, counts and
    // measuring.
    explicit FixHandlerRig(int format) : files(format) {
        for (int s = 0; s < 8; ++s) {
            for (int c = 0; c < 2; ++c) {
                writers[s][c] = std::make_unique<KGPSData>(&files.links);
                writers[s][c]->SetFileName(files.dir.File("m_" + std::to_string(s) + std::to_string(c) + ".rd3"));
            }
        }
        targets.refreshWorkload = [this] { ++refreshes; };
        targets.measuring = [this] { return measuring; };
        targets.used = [this](int s, int c) { return used[s][c]; };
        targets.traceCount = [this](int s, int c) { return counts[s][c]; };
        targets.writer = [this](int s, int c) { return writers[s][c].get(); };
    }
    // Opening at count 0 means format 1 files start with their header.
    void Use(int s, int c) {
        used[s][c] = true;
        ASSERT_EQ(writers[s][c]->Open(0), 1);
    }
    // Close comes first so that everything written is in the file before it is read.
    std::string Text(int s, int c) {
        writers[s][c]->Close();
        return ReadFileBytes(writers[s][c]->Path());
    }
    size_t Lines(int s, int c) {
        const std::string t = Text(s, c);
        return static_cast<size_t>(std::count(t.begin(), t.end(), '\n'));
    }
    void Fix() { HandleGpsFix(targets); }

    Files files;
    std::unique_ptr<KGPSData> writers[8][2];
    bool used[8][2] = {};
    int counts[8][2] = {};
    bool measuring = true;
    int refreshes = 0;
    GpsFixTargets targets;
};

// The first call writes counts 4 and 9. The second sees the same counts and writes nothing. The
// third writes only channel (0,0), which moved to count 5.
TEST(GpsFixHandler, OneLinePerFixAndNewTraces) {
    for (int format : {0, 1, 2}) {
        FixHandlerRig rig(format);
        rig.Use(0, 0);
        rig.Use(3, 1);
        rig.counts[0][0] = 4;
        rig.counts[3][1] = 9;
        rig.Fix();
        rig.Fix();  // no new trace: no line
        rig.counts[0][0] = 5;
        rig.Fix();
        EXPECT_EQ(rig.refreshes, 3);
        // In format 1 the header from Open(0) adds one line.
        const size_t header = format == 1 ? 1 : 0;
        EXPECT_EQ(rig.Lines(0, 0), header + 2) << format;
        EXPECT_EQ(rig.Lines(3, 1), header + 1) << format;
        EXPECT_EQ(rig.Lines(0, 1), 0u);  // not used, not opened
        const std::string a = rig.Text(0, 0), b = rig.Text(3, 1);
        // The first record starts with its count and a separator, which is a space in format 1 and
        // a tab otherwise.
        EXPECT_EQ(a.substr(header ? a.find('\n') + 1 : 0, 2), "4" + std::string(1, format == 1 ? ' ' : '\t'));
        EXPECT_EQ(b.substr(header ? b.find('\n') + 1 : 0, 2), "9" + std::string(1, format == 1 ? ' ' : '\t'));
    }
}

TEST(GpsFixHandler, GgaLinesStandForTheNextCount) {
    FixHandlerRig rig(3);
    rig.Use(2, 0);
    // Counts 5, 5, 6 and 7 give three lines, labelled 5, 5 and 7.
    for (int count : {5, 5, 6, 7}) {
        rig.counts[2][0] = count;
        rig.Fix();
    }
    EXPECT_EQ(rig.Text(2, 0), std::string("5,") + kPartGga + "\r\n5," + kPartGga + "\r\n7," + kPartGga + "\r\n");
}

TEST(GpsFixHandler, NoFixCountsWithoutALine) {
    FixHandlerRig rig(0);
    rig.Use(1, 0);
    // A default GpsFix carries no position; count 5 is still recorded as the last trace, so the
    // next call with the same count writes nothing.
    rig.files.fix = GpsFix{};
    rig.counts[1][0] = 5;
    rig.Fix();
    EXPECT_EQ(rig.writers[1][0]->LastTrace(), 5);
    rig.files.fix = PartFix();
    rig.Fix();  // same count: still nothing
    EXPECT_EQ(rig.Lines(1, 0), 0u);
}

TEST(GpsFixHandler, NothingWhileNotMeasuringOrForUnusedChannels) {
    FixHandlerRig rig(0);
    rig.Use(0, 0);
    // Opened, but used[5][0] stays false.
    ASSERT_EQ(rig.writers[5][0]->Open(0), 1);  // open but not used
    rig.counts[0][0] = rig.counts[5][0] = 3;
    rig.measuring = false;
    rig.Fix();
    EXPECT_EQ(rig.refreshes, 1);  // the workload bar is refreshed all the same
    // Not measuring leaves the used channel's last trace at 0.
    EXPECT_EQ(rig.writers[0][0]->LastTrace(), 0);
    rig.measuring = true;
    rig.Fix();
    EXPECT_EQ(rig.Lines(0, 0), 1u);
    EXPECT_EQ(rig.Lines(5, 0), 0u);
}

}  // namespace
}  // namespace gpr
