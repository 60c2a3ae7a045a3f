/*
 * Tests CGpsParser, which takes receiver bytes in reads of any size through Feed, either as NMEA
 * lines or as TSIP packets. It keeps unfinished input between calls. It exposes the last accepted
 * sentence, three GSV slots, and the TSIP position, HDOP, time and satellite list. Outcome takes a
 * snapshot of all of these, so a stream cut at every byte position must leave exactly the state
 * that one whole read leaves. Further tests pin which lines are taken, the GGA field readers and
 * ParsePlainDecimal, the length and buffer limits, TSIP byte stuffing and rejected packets, and
 * time texts. A randomized run then checks that damaged input keeps every output bounded and
 * finite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>

#include "gps_fixtures.h"
#include "positioning/gps_parser.h"
#include "positioning/ole_date.h"

namespace gpr {
namespace {

using test::kPartGga;
using test::Tsip4A;
using test::Tsip5A;
using test::Tsip5C;
using test::Tsip6D;
using test::TsipPacket;
using test::WithChecksum;

// What a stream leaves behind, however it was cut into reads.
struct Outcome {
    // data and position are ORed over all reads, so one true read is enough.
    bool data = false;
    bool position = false;
    std::string sentence;
    std::map<int, std::string> gsv;  // the last GSV line seen per message number
    float lat = 0, lon = 0, alt = 0, hdop = 0, tof = 0;
    std::vector<CSatellite> satellites;
    // The bytes still held after the last read; equal values mean the same unfinished tail was
    // kept.
    size_t carried = 0;

    // Floats are compared exactly, because the same bytes must decode to identical values however
    // they were split.
    bool operator==(const Outcome& o) const {
        if (satellites.size() != o.satellites.size()) return false;
        for (size_t i = 0; i < satellites.size(); ++i) {
            const auto &a = satellites[i], &b = o.satellites[i];
            if (a.prn != b.prn || a.elevation != b.elevation || a.azimuth != b.azimuth || a.level != b.level) return false;
        }
        return data == o.data && position == o.position && sentence == o.sentence && gsv == o.gsv && lat == o.lat &&
               lon == o.lon && alt == o.alt && hdop == o.hdop && tof == o.tof && carried == o.carried;
    }
};

// Runs after every Feed, because the GSV slots are emptied on each read. The last nonempty line
// per slot is kept here.
void Collect(const CGpsParser& p, const GpsParseResult& r, Outcome& out) {
    out.data |= r.data;
    out.position |= r.position;
    for (int i = 0; i < 3; ++i) {
        if (!p.Gsv()[i].empty()) out.gsv[i] = p.Gsv()[i];
    }
}

// Reads the state that persists across reads, once, after the final Feed.
Outcome Finish(const CGpsParser& p, Outcome out) {
    out.sentence = p.Sentence();
    out.lat = p.TsipLatitude();
    out.lon = p.TsipLongitude();
    out.alt = p.TsipAltitude();
    out.hdop = p.TsipHdop();
    out.tof = p.TsipTimeOfFix();
    out.satellites = p.Satellites();
    out.carried = p.Carried();
    return out;
}

// Feeds the stream in reads of the given sizes (the last size repeats).
Outcome Run(const std::string& stream, GpsProtocol protocol, const std::vector<size_t>& sizes) {
    auto p = std::make_unique<CGpsParser>();
    Outcome out;
    size_t at = 0, k = 0;
    while (at < stream.size()) {
        // k picks the next size and stays on the last one once the list runs out; n is capped by
        // the bytes left. For example, sizes {3, 10} on 25 bytes give reads of 3, 10, 10 and 2.
        size_t n = std::min(sizes[std::min(k++, sizes.size() - 1)], stream.size() - at);
        Collect(*p, p->Feed(stream.data() + at, n, protocol), out);
        at += n;
    }
    return Finish(*p, out);
}

Outcome Whole(const std::string& s, GpsProtocol protocol) { return Run(s, protocol, {s.size()}); }

void ExpectSameCutAnywhere(const std::string& stream, GpsProtocol protocol) {
    const Outcome whole = Whole(stream, protocol);
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        // {cut, size} means a first read of cut bytes, then the rest in one read.
        ASSERT_TRUE(Run(stream, protocol, {cut, stream.size()}) == whole) << "cut at " << cut;
    }
    EXPECT_TRUE(Run(stream, protocol, {1}) == whole) << "byte by byte";
}

std::string TsipStream() {
    // Two Tsip5A packets give PRN 5 at level 12.5 and PRN 13 at 20; Tsip5C packets add their
    // angles in radians. Tsip6D gives HDOP 0.9, and Tsip4A gives the position with a time of fix
    // of 3723.9 s. The angles for PRN 13 arrive after the position.
    return Tsip5A(5, 12.5f) + Tsip5A(13, 20.0f) + Tsip5C(5, 0.5f, 2.0f) + Tsip6D(0.9f) + Tsip4A(48.1173, 11.516667, 545.4f, 3723.9f) +
           Tsip5C(13, 0.25f, 1.0f);
}

TEST(GpsParser, FixtureStreamsGiveTheSameResultHoweverTheyAreCut) {
    for (const std::string& s : {test::GpsOnlyBurst(), test::MultiConstellationBurst(), test::LfOnlyBurst(),
                                 test::NoFixBurst(), test::GpsOnlyBurst() + "$GPGGA,1235"}) {
        SCOPED_TRACE(s.substr(0, 40));
        ExpectSameCutAnywhere(s, GpsProtocol::Nmea);
    }
    ExpectSameCutAnywhere(TsipStream(), GpsProtocol::Tsip);
}

TEST(GpsParser, FixtureStreamsGiveTheirSentences) {
    Outcome gps = Whole(test::GpsOnlyBurst(), GpsProtocol::Nmea);
    EXPECT_TRUE(gps.data);
    EXPECT_EQ(gps.sentence, "$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76");
    EXPECT_EQ(gps.gsv.size(), 3u);
    EXPECT_EQ(gps.gsv[2], "$GPGSV,3,3,11,29,09,301,24,16,09,020,,36,,,*76");
    // The burst ends in a line feed, so nothing is held over.
    EXPECT_EQ(gps.carried, 0u);

    // Multi-constellation talkers count as the GPS ones; the line is kept as received.
    Outcome multi = Whole(test::MultiConstellationBurst(), GpsProtocol::Nmea);
    EXPECT_EQ(multi.sentence, "$GNGGA,101522.00,3351.2840,S,01823.9965,E,2,12,0.71,14.9,M,32.4,M,,0000*64");
    EXPECT_EQ(multi.gsv[0], "$GLGSV,2,1,06,68,31,102,39,69,62,041,45,78,25,327,37,79,58,285,44,1*71");
    EXPECT_EQ(NmeaNS(multi.sentence), "S");
    // 33° 51.2840' read as decimal degrees.
    EXPECT_NEAR(NmeaLatitude(multi.sentence), 33.0 + 51.2840 / 60, 1e-12);

    EXPECT_EQ(Whole(test::LfOnlyBurst(), GpsProtocol::Nmea).sentence, kPartGga);

    Outcome none = Whole(test::NoFixBurst(), GpsProtocol::Nmea);
    // With quality 0 every reader gives zero or an empty string.
    EXPECT_EQ(NmeaFixQuality(none.sentence), 0);
    EXPECT_EQ(NmeaLatitude(none.sentence), 0.0);
    EXPECT_EQ(NmeaNS(none.sentence), "");
    EXPECT_EQ(NmeaAltitude(none.sentence), 0.0);
}

TEST(GpsParser, PartGgaReadsItsFieldsWithCrLfAndLfOnly) {
    for (const char* end : {"\r\n", "\n"}) {
        CGpsParser p;
        const std::string line = std::string(kPartGga) + end;
        // The sentence flag of the result is set when a line is stored as the sentence.
        EXPECT_TRUE(p.Feed(line.data(), line.size(), GpsProtocol::Nmea).sentence);
        const std::string& s = p.Sentence();
        EXPECT_EQ(s, kPartGga);
        EXPECT_EQ(NmeaFixQuality(s), 1);
        EXPECT_DOUBLE_EQ(NmeaLatitude(s), 48.0 + 7.038 / 60);
        EXPECT_NEAR(NmeaLatitude(s), 48.1173, 1e-12);
        EXPECT_EQ(NmeaNS(s), "N");
        EXPECT_NEAR(NmeaLongitude(s), 11.516667, 1e-6);
        EXPECT_EQ(NmeaEW(s), "E");
        EXPECT_EQ(NmeaHdop(s), 0.9f);
        EXPECT_DOUBLE_EQ(NmeaAltitude(s), 545.4);
        // The time field 123519 is shown as hh:mm:ss.
        EXPECT_EQ(NmeaTimeText(s), "12:35:19");
    }
}

struct LineCase {
    std::string name;
    std::string input;
    bool data;
    std::string sentence;  // expected current sentence afterwards ("" = none)
};

TEST(GpsParser, WhichLinesAreTaken) {
    std::string damaged = kPartGga;
    // Changing a data byte makes the stated checksum wrong.
    damaged[20] = '9';  // one digit changed on the wire
    // The data stays the same and the two hex digits are replaced.
    std::string badSum = std::string(kPartGga, std::strlen(kPartGga) - 2) + "48";
    const std::string noSum = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
    const std::string lower = WithChecksum("GPGGA,1,2,N,3,E,1,08,0.9,545.4,M,46.9,M,,");
    std::string lowerHex = lower;
    lowerHex[lowerHex.size() - 1] = static_cast<char>(std::tolower(lowerHex.back()));
    lowerHex[lowerHex.size() - 2] = static_cast<char>(std::tolower(lowerHex[lowerHex.size() - 2]));
    // Lines with a bad or cut checksum, RMC lines and unknown talkers give no data. Lines with no
    // checksum or lower-case hex, unit lines starting 37= or 39=, and GGA from GN or BD talkers
    // are stored. GSA and GSV lines count as data but store no sentence.
    const std::vector<LineCase> cases = {
        {"checksum altered", damaged + "\r\n", false, ""},
        {"checksum wrong", badSum + "\r\n", false, ""},
        {"checksum cut", std::string(kPartGga, std::strlen(kPartGga) - 1) + "\r\n", false, ""},
        {"no checksum", noSum + "\r\n", true, noSum},
        {"lower-case checksum", lowerHex + "\r\n", true, lowerHex},
        {"unit line 37=", "37=12345,1,2\r\n", true, "37=12345,1,2"},
        {"unit line 39=", "39=x\r\n", true, "39=x"},
        {"$GNGGA", WithChecksum("GNGGA,1,2,N,3,E,1,08,0.9,5,M,4,M,,") + "\r\n", true,
         WithChecksum("GNGGA,1,2,N,3,E,1,08,0.9,5,M,4,M,,")},
        {"$BDGGA", WithChecksum("BDGGA,1,2,N,3,E,1") + "\r\n", true, WithChecksum("BDGGA,1,2,N,3,E,1")},
        {"$GNGSA counts, stores nothing", WithChecksum("GNGSA,A,3,05,13") + "\r\n", true, ""},
        {"$GLGSV counts", WithChecksum("GLGSV,2,1,06,68") + "\r\n", true, ""},
        {"$GPRMC ignored", WithChecksum("GPRMC,092750.000,A") + "\r\n", false, ""},
        {"$GNRMC ignored", WithChecksum("GNRMC,092750.000,A") + "\r\n", false, ""},
        {"unknown talker $GXGGA", WithChecksum("GXGGA,1,2,N") + "\r\n", false, ""},
        {"empty lines", "\r\n\n\r\n", false, ""},
        {"GSV message 4", WithChecksum("GPGSV,4,4,13,01") + "\r\n", true, ""},
        {"GSV under 10 bytes", "$GPGSV,3\r\n", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGpsParser p;
        const GpsParseResult r = p.Feed(c.input.data(), c.input.size(), GpsProtocol::Nmea);
        EXPECT_EQ(r.data, c.data);
        EXPECT_EQ(p.Sentence(), c.sentence);
        // The flag must match exactly whether a sentence was stored.
        EXPECT_EQ(r.sentence, !c.sentence.empty());
    }
}

TEST(GpsParser, GsvLinesGoToTheirMessageNumberAndAreEmptiedEachRead) {
    CGpsParser p;
    const std::string burst = test::GpsOnlyBurst();
    p.Feed(burst.data(), burst.size(), GpsProtocol::Nmea);
    // Slot index is the GSV message number minus one.
    EXPECT_EQ(p.Gsv()[0].substr(0, 10), "$GPGSV,3,1");
    EXPECT_EQ(p.Gsv()[1].substr(0, 10), "$GPGSV,3,2");
    // The next read holds no GSV: all three are empty again; the sentence stays.
    const std::string gga = std::string(kPartGga) + "\r\n";
    p.Feed(gga.data(), gga.size(), GpsProtocol::Nmea);
    for (const auto& g : p.Gsv()) EXPECT_EQ(g, "");
    // An empty read leaves the stored sentence as it was.
    p.Feed("", 0, GpsProtocol::Nmea);
    EXPECT_EQ(p.Sentence(), kPartGga);
}

TEST(GpsParser, QualityField) {
    for (auto [q, expect] : std::vector<std::pair<std::string, int>>{
             {"", 0}, {"0", 0}, {"1", 1}, {"2", 2}, {"8", 8}, {"9", 0}, {"-1", 0}, {"nan", 0}, {"1e0", 0}}) {
        const std::string s = "$GPGGA,123519,4807.038,N,01131.000,E," + q + ",08,0.9,545.4,M,46.9,M,,";
        EXPECT_EQ(NmeaFixQuality(s), expect) << q;
    }
}

TEST(GpsParser, SeveralGgaInOneReadTheLastWins) {
    const std::string a = WithChecksum("GPGGA,120000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    const std::string b = WithChecksum("GPGGA,120001,4807.040,N,01131.002,E,1,08,0.9,545.5,M,46.9,M,,");
    // This replaces a digit of the time, so the line fails its checksum; the GSA line after it
    // counts as data but leaves b in place.
    const std::string bad = WithChecksum("GPGGA,120002,4807.040,N,01131.002,E,1,08,0.9,545.5,M,46.9,M,,").replace(10, 1, "7");
    CGpsParser p;
    const std::string stream = a + "\r\n" + b + "\r\n" + bad + "\r\n" + WithChecksum("GPGSA,A,3") + "\r\n";
    p.Feed(stream.data(), stream.size(), GpsProtocol::Nmea);
    EXPECT_EQ(p.Sentence(), b);
}

TEST(GpsParser, NumberFieldsArePlainDecimalsOnly) {
    // Only an optional sign, digits and at most one point are read. Exponents, hex, leading
    // spaces, inf, nan or trailing text give 0.0, while very long digit strings still parse.
    const std::vector<std::pair<std::string, double>> cases = {
        {"545.4", 545.4}, {"-12.5", -12.5}, {"+3", 3.0}, {"0.", 0.0}, {".5", 0.5}, {"", 0.0},
        {"nan", 0.0},     {"inf", 0.0},     {"1e5", 0.0}, {"12.5abc", 0.0}, {"1.2.3", 0.0}, {"-", 0.0},
        {" 5", 0.0},      {"0x10", 0.0},    {"123456789012345678901234.5", 123456789012345678901234.5}};
    for (const auto& [text, expect] : cases) {
        // Altitude is field 9.
        const std::string s = "$GPGGA,1,2,N,3,E,1,08,0.9," + text + ",M,";
        EXPECT_DOUBLE_EQ(NmeaAltitude(s), expect) << text;
    }
    // The fast path agrees with strtod where both apply.
    double v;
    ASSERT_TRUE(ParsePlainDecimal("4807.038", v));
    // Exact equality: the result must match strtod to the last bit.
    EXPECT_EQ(v, 4807.038);
    ASSERT_TRUE(ParsePlainDecimal("0.1234567890123456", v));
    EXPECT_EQ(v, 0.1234567890123456);
}

TEST(GpsParser, GetFieldCountsCommas) {
    const std::string s = kPartGga;
    EXPECT_EQ(GetField(s, 0), "$GPGGA");
    EXPECT_EQ(GetField(s, 1), "123519");
    EXPECT_EQ(GetField(s, 14), "");  // empty between commas
    // A field counts only when a comma ends it, so text after the last comma comes back empty.
    EXPECT_EQ(GetField(s, 15), "");  // the checksum field: no comma follows
    EXPECT_EQ(GetField(s, 99), "");
    EXPECT_EQ(GetField("", 0), "");
}

TEST(GpsParser, LlqLosesItsDateAndGridValuesStayUnconverted) {
    // The second field is removed from the stored line and the rest is kept with its checksum. The
    // grid values then read through the latitude and longitude readers as plain numbers.
    const std::string llq = "$GPLLQ,034137.00,210712,257824.838,M,4250507.453,M,3,12,0.010,1.03,M*31";
    CGpsParser p;
    const std::string in = llq + "\r\n";
    EXPECT_TRUE(p.Feed(in.data(), in.size(), GpsProtocol::Nmea).data);
    EXPECT_EQ(p.Sentence(), "$GPLLQ,034137.00,257824.838,M,4250507.453,M,3,12,0.010,1.03,M*31");
    EXPECT_EQ(NmeaTimeText(p.Sentence()), "03:41:37");
    EXPECT_DOUBLE_EQ(NmeaLatitude(p.Sentence()), 257824.838);
    EXPECT_DOUBLE_EQ(NmeaLongitude(p.Sentence()), 4250507.453);
    EXPECT_EQ(NmeaFixQuality(p.Sentence()), 3);
    // Fewer than three commas: kept whole.
    const std::string shortLlq = "$GPLLQ,034137.00,210712\r\n";
    p.Feed(shortLlq.data(), shortLlq.size(), GpsProtocol::Nmea);
    EXPECT_EQ(p.Sentence(), "$GPLLQ,034137.00,210712");
}

TEST(GpsParser, LineLengthLimits) {
    // Builds a 37= line whose total length, including CR LF, is the given size.
    auto lineOf = [](size_t withLf) {
        std::string body = "37=";
        body.append(withLf - 2 - body.size(), 'x');
        return body + "\r\n";
    };
    CGpsParser p;
    const std::string l255 = lineOf(255);
    EXPECT_TRUE(p.Feed(l255.data(), l255.size(), GpsProtocol::Nmea).data);
    // 255 bytes with CR LF: 253 are stored.
    EXPECT_EQ(p.Sentence().size(), 253u);
    CGpsParser q;
    const std::string l256 = lineOf(256);
    // At 256 bytes the line is dropped.
    EXPECT_FALSE(q.Feed(l256.data(), l256.size(), GpsProtocol::Nmea).data);
    EXPECT_EQ(q.Sentence(), "");
}

TEST(GpsParser, FullBufferWithoutLineFeedIsDroppedAndTheNextLineTaken) {
    CGpsParser p;
    const std::string junk(15000, 'x');
    // 15000 bytes with no line feed fill the buffer; they are discarded and nothing is held over.
    EXPECT_FALSE(p.Feed(junk.data(), junk.size(), GpsProtocol::Nmea).data);
    EXPECT_EQ(p.Carried(), 0u);
    // More of the same endless line, then its end, then a good sentence.
    const std::string more = std::string(300, 'y') + "37=end of junk\r\n" + kPartGga + "\r\n";
    const GpsParseResult r = p.Feed(more.data(), more.size(), GpsProtocol::Nmea);
    // Data is reported, and the GGA line ends up as the sentence.
    EXPECT_TRUE(r.data);
    EXPECT_EQ(p.Sentence(), kPartGga);
}

TEST(GpsParser, TsipDecodesPositionSatellitesAndHdop) {
    CGpsParser p;
    const std::string s = TsipStream();
    const GpsParseResult r = p.Feed(s.data(), s.size(), GpsProtocol::Tsip);
    EXPECT_TRUE(r.data);
    EXPECT_TRUE(r.position);
    // A tolerance is needed because TSIP sends float radians.
    EXPECT_NEAR(p.TsipLatitude(), 48.1173, 1e-4);
    EXPECT_NEAR(p.TsipLongitude(), 11.516667, 1e-4);
    EXPECT_EQ(p.TsipAltitude(), 545.4f);
    EXPECT_EQ(p.TsipHdop(), 0.9f);
    EXPECT_EQ(TsipTimeText(p.TsipTimeOfFix()), "01:02:03");
    // The time of fix wraps at 86400 s.
    EXPECT_EQ(TsipTimeText(p.TsipTimeOfFix() + 86400.0f), "01:02:03");
    ASSERT_EQ(p.Satellites().size(), 2u);
    EXPECT_EQ(p.Satellites()[0].prn, 5);
    EXPECT_EQ(p.Satellites()[0].level, 12.5f);
    // Angles arrive in radians and are kept in degrees.
    EXPECT_NEAR(p.Satellites()[0].elevation, 0.5 / test::kTsipPi * 180, 1e-4);
    EXPECT_NEAR(p.Satellites()[0].azimuth, 2.0 / test::kTsipPi * 180, 1e-4);
    EXPECT_NEAR(p.Satellites()[1].elevation, 0.25 / test::kTsipPi * 180, 1e-4);
    EXPECT_EQ(p.Carried(), 0u);
    EXPECT_EQ(p.Sentence(), "");  // TSIP never touches the sentence
}

TEST(GpsParser, TsipStuffedBytesDecodeRight) {
    // Altitude 0x44101003: a data DLE (sent doubled) followed by a data ETX, which is no end mark.
    const std::string pkt = TsipPacket(0x4A).Float(test::Rad(10)).Float(test::Rad(20)).Bits(0x44101003).Float(0).Float(100).Encode();
    // Encode sent the data DLE doubled, so a DLE followed by an ETX must not end the packet.
    ASSERT_NE(pkt.find(std::string("\x10\x10\x03", 3)), std::string::npos);
    CGpsParser p;
    EXPECT_TRUE(p.Feed(pkt.data(), pkt.size(), GpsProtocol::Tsip).position);
    uint32_t bits = 0x44101003;
    float expect;
    std::memcpy(&expect, &bits, 4);
    EXPECT_EQ(p.TsipAltitude(), expect);
    EXPECT_NEAR(p.TsipLatitude(), 10.0, 1e-4);
}

TEST(GpsParser, TsipPacketsThatAreIgnored) {
    const float nan = std::nanf("");
    const std::string good = Tsip4A(1.0, 2.0, 3.0f, 4.0f);
    std::string shortPacket = TsipPacket(0x4A).Float(0.1f).Float(0.2f).Float(3.0f).Encode();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"short 0x4A", shortPacket},
        {"NaN longitude", TsipPacket(0x4A).Float(0.1f).Float(nan).Float(1).Float(0).Float(5).Encode()},
        {"infinite altitude", TsipPacket(0x4A).Float(0.1f).Float(0.2f).Float(INFINITY).Float(0).Float(5).Encode()},
        {"latitude beyond pi/2", TsipPacket(0x4A).Float(1.6f).Float(0.2f).Float(1).Float(0).Float(5).Encode()},
        {"longitude beyond pi", TsipPacket(0x4A).Float(0.1f).Float(3.2f).Float(1).Float(0).Float(5).Encode()},
        {"short 0x6D", TsipPacket(0x6D).Byte(1).Float(1).Encode()},
        {"NaN HDOP", Tsip6D(nan)},
        {"stream starting mid-packet", good.substr(5)},
        {"id DLE", std::string("\x10\x10\x33\x10\x03", 5)},
        {"over 256 bytes", [] { TsipPacket big(0x4A); for (int i = 0; i < 70; ++i) big.Float(0.01f); return big.Encode(); }()},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        CGpsParser p;
        const GpsParseResult r = p.Feed(bytes.data(), bytes.size(), GpsProtocol::Tsip);
        EXPECT_FALSE(r.data);
        EXPECT_FALSE(r.position);
        // A rejected packet changes none of the values.
        EXPECT_EQ(p.TsipLatitude(), 0.0f);
        EXPECT_EQ(p.TsipHdop(), 0.0f);
        // A good packet right after is still taken.
        EXPECT_TRUE(p.Feed(good.data(), good.size(), GpsProtocol::Tsip).position);
    }
}

TEST(GpsParser, Tsip5COnlyForKnownSatellitesAndSaneAngles) {
    CGpsParser p;
    std::string s = Tsip5C(7, 0.5f, 1.0f);  // PRN 7 never reported by 0x5A
    GpsParseResult r = p.Feed(s.data(), s.size(), GpsProtocol::Tsip);
    EXPECT_FALSE(r.data);
    EXPECT_TRUE(p.Satellites().empty());
    // Elevation 7.0 rad with a NaN azimuth is rejected, so the angles from the first 0x5C stay.
    s = Tsip5A(7, 30.0f) + Tsip5C(7, 0.5f, 1.0f) + Tsip5C(7, 7.0f, std::nanf(""));
    p.Feed(s.data(), s.size(), GpsProtocol::Tsip);
    ASSERT_EQ(p.Satellites().size(), 1u);
    EXPECT_NEAR(p.Satellites()[0].elevation, 0.5 / test::kTsipPi * 180, 1e-4);  // 7.0 rad left it unchanged
    EXPECT_NEAR(p.Satellites()[0].azimuth, 1.0 / test::kTsipPi * 180, 1e-4);
    // 0x5C alone is no data.
    s = Tsip5C(7, 0.1f, 0.1f);
    EXPECT_FALSE(p.Feed(s.data(), s.size(), GpsProtocol::Tsip).data);
}

TEST(GpsParser, TsipFullBufferWithoutEndMarkIsDropped) {
    CGpsParser p;
    std::string junk(15000, '\x55');
    // DLE then 0x4A opens a packet that fills the buffer without an end mark.
    junk[0] = 0x10;
    junk[1] = 0x4A;
    EXPECT_FALSE(p.Feed(junk.data(), junk.size(), GpsProtocol::Tsip).data);
    EXPECT_EQ(p.Carried(), 0u);
    // The rest of that packet up to its end mark is skipped; the next packet counts.
    const std::string more = std::string(100, '\x55') + std::string("\x10\x10\x10\x03", 4) + Tsip6D(1.5f);
    EXPECT_TRUE(p.Feed(more.data(), more.size(), GpsProtocol::Tsip).data);
    EXPECT_EQ(p.TsipHdop(), 1.5f);
}

TEST(GpsTime, TimeTexts) {
    EXPECT_EQ(TsipTimeText(3723.9f), "01:02:03");
    EXPECT_EQ(TsipTimeText(3723.9f + 86400.0f), "01:02:03");
    // Negative and infinite times give midnight.
    EXPECT_EQ(TsipTimeText(-5.0f), "00:00:00");
    EXPECT_EQ(TsipTimeText(INFINITY), "00:00:00");
    // Fractional seconds are dropped.
    EXPECT_EQ(NmeaTimeText("$GPGGA,123519.99,"), "12:35:19");
    EXPECT_EQ(NmeaTimeText("$GPGGA,,"), "00:00:00");
}

// Fuzz-style: random bytes and damaged fixture streams in random reads, both protocols.
TEST(GpsParserFuzz, DamagedInputStaysBounded) {
    // A fixed seed makes any failure repeat on the next run.
    std::mt19937 rng(20240611);
    const std::string nmea = test::GpsOnlyBurst() + test::MultiConstellationBurst() + test::LfOnlyBurst() +
                             test::NoFixBurst() + "$GPLLQ,034137.00,210712,257824.838,M,4250507.453,M,3,12,0.010,1.03,M*31\r\n";
    const std::string tsip = TsipStream();
    // Makes 1 to 8 edits of five kinds at random places.
    auto mutate = [&](std::string s) {
        std::uniform_int_distribution<int> op(0, 4);
        for (int k = 0, n = 1 + int(rng() % 8); k < n && !s.empty(); ++k) {
            size_t at = rng() % s.size();
            switch (op(rng)) {
                case 0: s[at] = static_cast<char>(s[at] ^ (1 << (rng() % 8))); break;     // flipped bit
                case 1: s.erase(at, rng() % 40); break;                                    // cut piece
                case 2: s.insert(at, s.substr(at, rng() % 60)); break;                     // repeated piece
                case 3: s.insert(at, 1, '\x10'); break;                                    // stray DLE
                default: s.insert(at, std::string(rng() % 300, char(rng()))); break;      // noise run
            }
        }
        return s;
    };
    // After any input, TSIP values stay finite and within ±90 and ±180 degrees.
    auto checkTsip = [](const CGpsParser& p) {
        ASSERT_TRUE(std::isfinite(p.TsipLatitude()) && std::isfinite(p.TsipLongitude()) &&
                    std::isfinite(p.TsipAltitude()) && std::isfinite(p.TsipHdop()) && std::isfinite(p.TsipTimeOfFix()));
        ASSERT_LE(std::fabs(p.TsipLatitude()), 90.0f);
        ASSERT_LE(std::fabs(p.TsipLongitude()), 180.0f);
        for (const auto& s : p.Satellites()) ASSERT_TRUE(std::isfinite(s.level));
    };
    // A stored sentence with a '*' must end in exactly two hex digits equal to the XOR of the
    // bytes between '$' and '*'.
    auto checkSentence = [](const std::string& s) {
        ASSERT_LE(s.size(), 255u);
        if (s.rfind("$GPLLQ", 0) == 0) return;  // reshaped: its checksum belongs to the line as sent
        const size_t star = s.rfind('*');
        if (star == std::string::npos) return;
        ASSERT_EQ(star + 3, s.size()) << s;
        unsigned sum = 0;
        for (size_t i = (s[0] == '$' ? 1 : 0); i < star; ++i) sum ^= static_cast<unsigned char>(s[i]);
        ASSERT_EQ(sum, std::stoul(s.substr(star + 1), nullptr, 16)) << s;
    };
    for (int round = 0; round < 3000; ++round) {
        for (GpsProtocol protocol : {GpsProtocol::Nmea, GpsProtocol::Tsip}) {
            std::string input;
            // Every third round feeds pure random bytes, up to 3999 of them.
            if (round % 3 == 0) {
                input.resize(rng() % 4000);
                for (auto& c : input) c = static_cast<char>(rng());
            } else {
                // The TSIP stream is doubled, so edits in one copy still leave packets to decode
                // in the other.
                input = mutate(protocol == GpsProtocol::Nmea ? nmea : tsip + tsip);
            }
            auto p = std::make_unique<CGpsParser>();
            size_t at = 0;
            while (at < input.size()) {
                // Reads of 1 to 700 bytes, ending at the input's end.
                const size_t n = std::min<size_t>(1 + rng() % 700, input.size() - at);
                const GpsParseResult r = p->Feed(input.data() + at, n, protocol);
                at += n;
                ASSERT_LE(p->Carried(), CGpsParser::kBufferSize);
                if (r.sentence) checkSentence(p->Sentence());
                for (const auto& g : p->Gsv()) ASSERT_LE(g.size(), 255u);
                checkTsip(*p);
            }
        }
    }
}

}  // namespace
}  // namespace gpr
