// Replays the receiver captures in data/ through the port's reading path (the read and fix-building pass of
// the reader thread, with the capture in place of the serial port) and the GPS-fix handler's coordinate-file
// writers, and compares the fixes and the lines of all four formats with the golden dump beside each capture.
// GPR_REWRITE_GOLDENS=1 writes the dumps anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "golden.h"
#include "memory_profile_store.h"
#include "platform/notifier.h"
#include "platform/profile_store.h"
#include "platform/text_file.h"
#include "platform/ui_post.h"
#include "positioning/gps_data.h"
#include "positioning/gps_fix_handler.h"
#include "positioning/gps_port.h"
#include "positioning/ole_date.h"
#include "recording_notifier.h"
#include "recording_ui_post.h"
#include "temp_dir.h"

namespace gpr {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;

const fs::path kDataDir = GPR_POSITIONING_DATA_DIR;

// The PC's clock during the replay, 2024-03-14 12:00:00 UTC: the date that the fixes get.
int64_t ReplayNow() { return DaysFromCivil(2024, 3, 14) * 86400 + 12 * 3600; }
// After the capture the receiver falls silent; the eleventh silent pass stores a no-fix.
constexpr int kSilentPasses = 11;

struct Capture {
    GpsProtocol protocol = GpsProtocol::Nmea;
    int baud = 0;
    std::string bytes;  // what the receiver sent, without the comment lines
};

// "# " lines first (provenance, and "# baud: N"), then the receiver's bytes.
bool LoadCapture(const fs::path& path, Capture& c) {
    const std::string file = ReadFileBytes(path.string());
    size_t at = 0;
    while (at < file.size() && file[at] == '#') {
        const size_t lf = file.find('\n', at);
        if (lf == std::string::npos) return false;
        const std::string line = file.substr(at, lf - at);
        if (line.rfind("# baud: ", 0) == 0) c.baud = std::stoi(line.substr(8));
        at = lf + 1;
    }
    c.bytes = file.substr(at);
    c.protocol = path.extension() == ".tsip" ? GpsProtocol::Tsip : GpsProtocol::Nmea;
    return c.baud > 0 && !c.bytes.empty();
}

// One WM_GPS_FIX: the fix stored, the sentence at that moment, and the channel's trace count.
struct FixEvent {
    int pass = 0;
    GpsFix fix;
    std::string sentence;
    int traceCount = 0;
};

// A trace per pass, but the antenna stands still for passes 16 to 25: fixes then write no new line
// (".gga" counts one ahead and keeps writing).
int TraceCountAt(int pass) { return pass <= 15 ? pass : pass <= 25 ? 15 : pass - 10; }

struct Replay {
    std::vector<FixEvent> events;
    std::vector<CSatellite> satellites;
    size_t bytesPerPass = 0;
    int passes = 0;
};

// The receiver sends without pause, baud / 10 bytes a second; each 200 ms pass reads what arrived and is not
// read yet (what does not fit the receive buffer waits for the next pass, as in the serial driver).
Replay ReplayThroughPort(const Capture& c) {
    size_t arrived = 0, taken = 0;  // bytes the receiver has sent, bytes the port has read
    CCriticalSection sentenceLock;
    RecordingUiPost ui;
    RecordingNotifier notifier;
    GpsFix stored;
    CGPSPort port;
    GpsPortLinks links;
    links.lockGpsSentence = &sentenceLock;
    links.storeFix = [&](const GpsFix& f) { stored = f; };
    links.ui = &ui;
    links.notifier = &notifier;
    links.utcNow = ReplayNow;
    port.SetLinks(links);
    port.m_nProtocol = c.protocol == GpsProtocol::Tsip ? 0 : 1;

    Replay r;
    r.bytesPerPass = static_cast<size_t>(c.baud) / 50;
    port.AttachSourceForTest([&](uint8_t* data, size_t room) {
        const size_t n = std::min(room, arrived - taken);
        std::memcpy(data, c.bytes.data() + taken, n);
        taken += n;
        return n;
    });
    r.passes = static_cast<int>((c.bytes.size() + r.bytesPerPass - 1) / r.bytesPerPass) + kSilentPasses;
    for (int pass = 1; pass <= r.passes; ++pass) {
        arrived = std::min(c.bytes.size(), arrived + r.bytesPerPass);
        port.Pass();
        while (ui.TryTake()) r.events.push_back({pass, stored, port.GetSentence(), TraceCountAt(pass)});
    }
    EXPECT_EQ(taken, c.bytes.size()) << "the replay left bytes unread";
    EXPECT_EQ(notifier.Count(), 0u) << "a capture must not make the reader show a message";
    r.satellites = port.Satellites();
    return r;
}

// The coordinate file of one format after the GPS-fix handler ran for every event of a measurement of
// slot A, channel 1; CR LF shown as a line end, any other CR as "\r".
std::string CoordinateFile(const std::vector<FixEvent>& events, int format) {
    TempDir dir;
    MemoryProfileStore profile;
    profile.WriteProfileInt("GPS Settings", "Output format", format);
    const FixEvent* current = nullptr;
    GpsFileLinks links;
    links.profile = &profile;
    links.currentFix = [&] { return current->fix; };
    links.currentSentence = [&] { return current->sentence; };
    KGPSData writer(&links);
    writer.SetFileName(dir.File("replay_A1.rd3"));
    EXPECT_EQ(writer.Open(0), 1) << writer.Path();

    GpsFixTargets targets;
    targets.measuring = [] { return true; };
    targets.used = [](int slot, int channel) { return slot == 0 && channel == 0; };
    targets.traceCount = [&](int, int) { return current->traceCount; };
    targets.writer = [&](int, int) -> IGpsFile* { return &writer; };
    for (const FixEvent& e : events) {
        current = &e;
        HandleGpsFix(targets);
    }
    writer.Close();

    std::string text = ReadFileBytes(writer.Path()), out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '\n') {
            continue;  // the CR of CR LF
        } else {
            out += "\\r";
        }
    }
    if (!out.empty() && out.back() != '\n') out += "\\ (no line end)\n";
    return out;
}

std::string Dump(const std::string& name, const Capture& c, const Replay& r) {
    std::string out = CFormat("# %s replayed: %s, %zu bytes per 200 ms pass, %d passes (the last %d silent)\n",
                              name.c_str(), c.protocol == GpsProtocol::Tsip ? "TSIP" : "NMEA", r.bytesPerPass,
                              r.passes, kSilentPasses);
    out += "[fixes]\n";
    for (const FixEvent& e : r.events) {
        out += CFormat("pass %d, trace %d: ", e.pass, e.traceCount);
        const GpsFix& f = e.fix;
        if (f == GpsFix{}) {
            out += "no fix\n";
            continue;
        }
        // TSIP fixes have no hemisphere letters: their sign tells.
        out += CFormat("%.11f%s%s %.11f%s%s, altitude %.3f, HDOP %.3f, %s %s\n", f.latitude, f.ns.empty() ? "" : " ",
                       f.ns.c_str(), f.longitude, f.ew.empty() ? "" : " ", f.ew.c_str(), f.altitude, double(f.hdop),
                       FormatOleDate(f.fixTime).c_str(), FormatOleTime(f.fixTime).c_str());
    }
    if (c.protocol == GpsProtocol::Tsip) {
        out += "[satellites]\n";
        for (const CSatellite& s : r.satellites)
            out += CFormat("PRN %d: elevation %.4f, azimuth %.4f, level %.3f\n", s.prn, double(s.elevation),
                           double(s.azimuth), double(s.level));
    }
    const char* sections[] = {"[.cor]\n", "[.fri]\n", "[.utm]\n", "[.gga]\n"};
    for (int format = GPS_FORMAT_COR; format <= GPS_FORMAT_GGA; ++format)
        out += sections[format] + CoordinateFile(r.events, format);
    return out;
}

TEST(GpsReplay, EveryCaptureGivesItsGoldenFixesAndCoordinateLines) {
    std::vector<fs::path> captures;
    for (const auto& entry : fs::directory_iterator(kDataDir)) {
        const fs::path& p = entry.path();
        if (p.extension() == ".nmea" || p.extension() == ".tsip") captures.push_back(p);
    }
    std::sort(captures.begin(), captures.end());
    ASSERT_FALSE(captures.empty()) << "no captures in " << kDataDir;

    for (const fs::path& path : captures) {
        SCOPED_TRACE(path.filename().string());
        Capture c;
        ASSERT_TRUE(LoadCapture(path, c)) << "a capture needs its \"# baud: N\" line and some bytes";
        const Replay r = ReplayThroughPort(c);
        const std::string dump = Dump(path.filename().string(), c, r);
        const std::string why = test::CompareWithGolden(path.string() + ".golden", dump);
        EXPECT_TRUE(why.empty()) << why;
    }
}

}  // namespace
}  // namespace gpr
