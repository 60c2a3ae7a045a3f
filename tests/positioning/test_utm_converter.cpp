/*
 * Tests UtmConverter's conversion from latitude and longitude to UTM northing, easting and zone
 * string. The cases cover zone numbers with the southern Norway and Svalbard exceptions, band
 * letters, the false easting and false northing, and the refusal of inputs that are no position. A
 * final check holds it within centimetres of GeographicLib's TransverseMercator. Convert builds a
 * fresh converter for each call and returns the success flag with the outputs.
 */
#include <gtest/gtest.h>

#include <GeographicLib/TransverseMercator.hpp>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "positioning/utm_converter.h"

namespace gpr {
namespace {

// The outputs of one LLtoUTM call: zone is the zone number followed by the band letter, e.g.
// "32U".
struct Utm {
    bool ok = false;
    double northing = 0, easting = 0;
    std::string zone;
};

Utm Convert(double lat, double lon) {
    Utm u;
    UtmConverter c;
    u.ok = c.LLtoUTM(lat, lon, u.northing, u.easting, u.zone);
    return u;
}

TEST(UtmConverter, ZonesAndBands) {
    const std::vector<std::tuple<double, double, std::string>> cases = {
        {48.1173, 11.516667, "32U"},
        {60, 5, "32V"},     // southern Norway widens zone 32
        {55.99, 5, "31U"},  // just south of it
        {64, 5, "31W"},     // just north of it
        {60, 2.99, "31V"},
        {60, 12, "33V"},
        {78, 15, "33X"},    // Svalbard
        {78, 8.99, "31X"},
        {78, 9, "33X"},
        {78, 21, "35X"},
        {78, 33, "37X"},
        {78, 42, "38X"},    // beyond the Svalbard exceptions
        {71.99, 8, "32W"},
        {84, 15, "33X"},    // X includes 84; the Svalbard rule ends below it
        {84.0001, 15, "33Z"},
        {85, 15, "33Z"},
        {72, 0, "31X"},
        {-80, 0, "31C"},
        {-80.0001, 0, "31Z"},
        {-33.9, 18.4, "34H"},
        {85, 180, "1Z"},
        {0, 180, "1N"},
        {0, -180, "1N"},
        {0, 179.99, "60N"},
        {48.1173, -122, "10U"},
    };
    // Each case is checked for success first, so a refused input shows up as that and not as a
    // wrong zone.
    for (const auto& [lat, lon, zone] : cases) {
        const Utm u = Convert(lat, lon);
        ASSERT_TRUE(u.ok) << lat << " " << lon;
        EXPECT_EQ(u.zone, zone) << lat << " " << lon;
    }
    // A band's southern edge belongs to it: 72 is already X and -72 already D, while anything just
    // below either falls into the band beneath.
    EXPECT_EQ(UtmConverter::ZoneLetter(72), 'X');
    EXPECT_EQ(UtmConverter::ZoneLetter(71.999), 'W');
    EXPECT_EQ(UtmConverter::ZoneLetter(-72.001), 'C');
    EXPECT_EQ(UtmConverter::ZoneLetter(-72), 'D');
}

// Bands of 8 degrees from -80 up, lettered without I and O; the last, X, is 12 degrees tall.
TEST(UtmConverter, EveryLatitudeBandHasItsLetter) {
    const std::string letters = "CDEFGHJKLMNPQRSTUVWX";
    for (size_t i = 0; i < letters.size(); ++i) {
        // For i = 19, the letter X, south is -80 + 8 * 19 = 72 and north is 84 rather than 80, as
        // the last band is 12 degrees tall.
        const double south = -80.0 + 8.0 * static_cast<double>(i);
        const double north = i + 1 < letters.size() ? south + 8.0 : 84.0;
        SCOPED_TRACE(letters[i]);
        EXPECT_EQ(UtmConverter::ZoneLetter(south), letters[i]);
        EXPECT_EQ(UtmConverter::ZoneLetter(south + 4.5), letters[i]);
        // nextafter(north, south) is the largest double below the northern edge, so the top of
        // every band is checked to stay inside it.
        EXPECT_EQ(UtmConverter::ZoneLetter(std::nextafter(north, south)), letters[i]);
    }
    EXPECT_EQ(UtmConverter::ZoneLetter(84.0), 'X');
    // NaN gets the letter Z, as the zone cases show for latitudes beyond 84 and below -80.
    EXPECT_EQ(UtmConverter::ZoneLetter(std::nan("")), 'Z');
}

TEST(UtmConverter, KnownValues) {
    // On the central meridian the easting is the false easting exactly.
    const Utm meridian = Convert(48.1173, 9.0);
    EXPECT_NEAR(meridian.easting, 500000.0, 1e-6);
    // At the equator in the northern hemisphere no false northing is added, so the northing is
    // exactly zero.
    EXPECT_EQ(Convert(0, 9.0).northing, 0.0);
    // South: the false northing is added.
    const Utm cape = Convert(-33.9, 18.4);
    EXPECT_GT(cape.northing, 6000000.0);
    EXPECT_LT(cape.northing, 10000000.0);
    // Longitude 18.4 lies in zone 34 with central meridian 21, about 2.6 degrees to the west, so
    // the easting lands well below 500000.
    EXPECT_NEAR(cape.easting, 259000.0, 2000.0);
    // Longitude 180 is the start of zone 1: its central meridian lies 3 degrees east.
    const Utm east = Convert(0, 180), west = Convert(0, -180);
    // 180 and -180 are the same meridian and both map to zone 1, whose central meridian is -177,
    // so the two eastings agree and lie west of the false easting.
    EXPECT_EQ(east.easting, west.easting);
    EXPECT_LT(east.easting, 500000.0);
}

TEST(UtmConverter, RefusesWhatIsNoPosition) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Refused inputs include NaN, infinities, values just past the ranges, and a pair that looks
    // like projected metres; on refusal the zone string must stay as it was.
    for (auto [lat, lon] : std::vector<std::pair<double, double>>{
             {nan, 0}, {0, nan}, {inf, 0}, {0, -inf}, {90.1, 0}, {-90.1, 0}, {0, 180.1}, {0, -180.1},
             {257824.838, 4250507.453}, {1e300, 1e300}}) {
        Utm u;
        u.zone = "keep";
        UtmConverter c;
        EXPECT_FALSE(c.LLtoUTM(lat, lon, u.northing, u.easting, u.zone)) << lat << " " << lon;
        EXPECT_EQ(u.zone, "keep");
    }
    // The pole and longitude 180 themselves are accepted, so both range ends are inclusive.
    EXPECT_TRUE(Convert(90, 180).ok);
    // Random doubles of every kind: refused, or a zone of at most three characters.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        double lat, lon;
        uint64_t a = rng(), b = rng();
        std::memcpy(&lat, &a, 8);
        std::memcpy(&lon, &b, 8);
        if (i % 2) {
            lat = std::uniform_real_distribution<double>(-100, 100)(rng);
            lon = std::uniform_real_distribution<double>(-200, 200)(rng);
        }
        const Utm u = Convert(lat, lon);
        if (u.ok) {
            ASSERT_LE(u.zone.size(), 3u);
            ASSERT_TRUE(std::isfinite(u.northing) && std::isfinite(u.easting));
        }
    }
}

TEST(UtmConverter, AgreesWithAReferenceTransverseMercator) {
    const GeographicLib::TransverseMercator& tm = GeographicLib::TransverseMercator::UTM();
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> latDist(-80, 84), lonDist(-180, 180);
    double worstN = 0, worstE = 0;
    for (int i = 0; i < 5000; ++i) {
        double lat = latDist(rng), lon = lonDist(rng);
        // The first eight points alternate between just inside the top and bottom band edges.
        if (i < 8) lat = (i % 2 ? 83.999 : -79.999);  // band edges too
        const Utm u = Convert(lat, lon);
        ASSERT_TRUE(u.ok);
        // The zone string must be the number from ZoneNumber followed by exactly one letter; for
        // zone 32, lon0 = 31 * 6 - 180 + 3 = 9 degrees.
        const int zone = UtmConverter::ZoneNumber(lat, lon);
        ASSERT_EQ(u.zone.substr(0, u.zone.size() - 1), std::to_string(zone));
        const double lon0 = (zone - 1) * 6 - 180 + 3;
        double x, y;
        tm.Forward(lon0, lat, lon, x, y);
        const double easting = x + 500000.0;
        // The reference gives y negative south of the equator, so the 10,000,000 m false northing
        // is added there, as UTM does.
        const double northing = lat < 0 ? y + 10000000.0 : y;
        worstN = std::max(worstN, std::fabs(u.northing - northing));
        worstE = std::max(worstE, std::fabs(u.easting - easting));
        // Tolerances are 2 cm in northing and 2 mm in easting; the worst deviations are also kept
        // in the test report through RecordProperty.
        ASSERT_NEAR(u.northing, northing, 0.02) << lat << " " << lon;
        ASSERT_NEAR(u.easting, easting, 0.002) << lat << " " << lon;
    }
    RecordProperty("worst_northing_m", std::to_string(worstN));
    RecordProperty("worst_easting_m", std::to_string(worstE));
}

TEST(UtmConverter, EllipsoidTable) {
    // Index 0 is a placeholder with id -1, and entries 1 to 23 carry their own index as id, with
    // radius and eccentricity squared in plausible ranges for a terrestrial ellipsoid.
    EXPECT_EQ(kEllipsoids[0].id, -1);
    EXPECT_STREQ(kEllipsoids[0].name, "Placeholder");
    for (int i = 1; i < 24; ++i) {
        EXPECT_EQ(kEllipsoids[i].id, i);
        EXPECT_GT(kEllipsoids[i].equatorialRadius, 6377000.0);
        EXPECT_GT(kEllipsoids[i].eccentricitySquared, 0.0066);
        EXPECT_LT(kEllipsoids[i].eccentricitySquared, 0.0069);
    }
    EXPECT_STREQ(kEllipsoids[4].name, "Bessel 1841 (Nambia) ");
    EXPECT_STREQ(kEllipsoids[23].name, "WGS-84");
    // The WGS-84 entry must hold these exact values, with no rounding allowed.
    EXPECT_EQ(kEllipsoids[23].equatorialRadius, 6378137.0);
    EXPECT_EQ(kEllipsoids[23].eccentricitySquared, 0.00669438);
}

}  // namespace
}  // namespace gpr
