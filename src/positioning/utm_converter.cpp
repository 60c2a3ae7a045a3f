/*
 * Turns latitude and longitude into a UTM zone, easting and northing. ZoneNumber picks the
 * 6-degree zone with its Norway and Svalbard exceptions, ZoneLetter the latitude band, and LLtoUTM
 * expands the transverse Mercator series around that zone's central meridian on the kEllipsoids
 * row that m_nEllipsoid selects.
 */
#include "positioning/utm_converter.h"

#include <cmath>

#include "platform/text_file.h"

namespace gpr {

// Indexed directly by m_nEllipsoid, so each row's position must equal its id; row 0 has radius 0
// and would give easting 500000 and northing 0 (or 10000000 in the south) for any position.
const Ellipsoid kEllipsoids[24] = {
    {-1, "Placeholder", 0, 0},
    {1, "Airy", 6377563, 0.00667054},
    {2, "Australian National", 6378160, 0.006694542},
    {3, "Bessel 1841", 6377397, 0.006674372},
    {4, "Bessel 1841 (Nambia) ", 6377484, 0.006674372},
    {5, "Clarke 1866", 6378206, 0.006768658},
    {6, "Clarke 1880", 6378249, 0.006803511},
    {7, "Everest", 6377276, 0.006637847},
    {8, "Fischer 1960 (Mercury) ", 6378166, 0.006693422},
    {9, "Fischer 1968", 6378150, 0.006693422},
    {10, "GRS 1967", 6378160, 0.006694605},
    {11, "GRS 1980", 6378137, 0.00669438},
    {12, "Helmert 1906", 6378200, 0.006693422},
    {13, "Hough", 6378270, 0.00672267},
    {14, "International", 6378388, 0.00672267},
    {15, "Krassovsky", 6378245, 0.006693422},
    {16, "Modified Airy", 6377340, 0.00667054},
    {17, "Modified Everest", 6377304, 0.006637847},
    {18, "Modified Fischer 1960", 6378155, 0.006693422},
    {19, "South American 1969", 6378160, 0.006694542},
    {20, "WGS 60", 6378165, 0.006693422},
    {21, "WGS 66", 6378145, 0.006694542},
    {22, "WGS-72", 6378135, 0.006694318},
    {23, "WGS-84", 6378137, 0.00669438},
};

namespace {
// Pi/180 cut to ten decimals; the exact value would move eastings and northings slightly.
constexpr double kDegToRad = 0.0174532925;  // the factor the files were always computed with
constexpr double k0 = 0.9996;

// Longitude into [-180, 180): 180 becomes -180.
double NormaliseLongitude(double lon) {
    // Worked values: 190 gives 370 - 360 - 180 = -170, and -180 gives 0 - 0 - 180 = -180.
    return (lon + 180) - static_cast<int>((lon + 180) / 360) * 360 - 180;
}
}  // namespace

int UtmConverter::ZoneNumber(double lat, double lon) {
    const double lonTemp = NormaliseLongitude(lon);
    // Six-degree zones counted from -180: longitude 10 gives int(190 / 6) + 1 = 32, and 179.9
    // gives 60.
    int zone = static_cast<int>((lonTemp + 180) / 6) + 1;
    // Southern Norway: zone 32 widens west to 3 degrees, so longitude 5 at latitude 60 moves from
    // 31 to 32.
    if (lat >= 56.0 && lat < 64.0 && lonTemp >= 3.0 && lonTemp < 12.0) zone = 32;
    // Svalbard: zones 32, 34 and 36 are not used here; their longitudes go to the odd zones on
    // either side.
    if (lat >= 72.0 && lat < 84.0) {
        if (lonTemp >= 0.0 && lonTemp < 9.0) {
            zone = 31;
        } else if (lonTemp >= 9.0 && lonTemp < 21.0) {
            zone = 33;
        } else if (lonTemp >= 21.0 && lonTemp < 33.0) {
            zone = 35;
        } else if (lonTemp >= 33.0 && lonTemp < 42.0) {
            zone = 37;
        }
    }
    return zone;
}

namespace {
// Latitude bands from the north, each down to its southern edge (inclusive); X reaches up to 84 inclusive.
struct LatitudeBand {
    double south;
    char letter;
};
constexpr LatitudeBand kLatitudeBands[] = {
    {72, 'X'},  {64, 'W'},  {56, 'V'},  {48, 'U'},  {40, 'T'},  {32, 'S'},  {24, 'R'},
    {16, 'Q'},  {8, 'P'},   {0, 'N'},   {-8, 'M'},  {-16, 'L'}, {-24, 'K'}, {-32, 'J'},
    {-40, 'H'}, {-48, 'G'}, {-56, 'F'}, {-64, 'E'}, {-72, 'D'}, {-80, 'C'},
};
constexpr double kNorthernmostBandEdge = 84;
}  // namespace

char UtmConverter::ZoneLetter(double lat) {
    // North of 84 there is no band; south of -80 the loop finds none either and the last line
    // returns 'Z'.
    if (!(lat <= kNorthernmostBandEdge)) return 'Z';  // NaN included
    // The first band whose southern edge lies at or below lat wins: 50.5 reaches U's edge 48
    // before any band farther south.
    for (const LatitudeBand& band : kLatitudeBands)
        if (lat >= band.south) return band.letter;
    return 'Z';
}

bool UtmConverter::LLtoUTM(double lat, double lon, double& northing, double& easting, std::string& zone) const {
    // A damaged sentence or a grid value read as degrees is not a position: no zone can be named for it.
    if (!std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90.0 || std::fabs(lon) > 180.0) return false;

    const double a = kEllipsoids[m_nEllipsoid].equatorialRadius;
    const double eccSquared = kEllipsoids[m_nEllipsoid].eccentricitySquared;

    const double lonTemp = NormaliseLongitude(lon);
    const int zoneNumber = ZoneNumber(lat, lon);
    // The zone's central meridian: zone 32 gives 31 * 6 - 180 + 3 = 9 degrees.
    const double lonOrigin = (zoneNumber - 1) * 6 - 180 + 3;
    zone = CFormat("%d%c", zoneNumber, ZoneLetter(lat));

    const double latRad = lat * kDegToRad;
    const double lonRad = lonTemp * kDegToRad;
    const double lonOriginRad = lonOrigin * kDegToRad;

    const double eccPrimeSquared = eccSquared / (1 - eccSquared);
    const double sinLat = std::sin(latRad), cosLat = std::cos(latRad), tanLat = std::tan(latRad);
    const double N = a / std::sqrt(1 - eccSquared * sinLat * sinLat);
    const double T = tanLat * tanLat;
    const double C = eccPrimeSquared * cosLat * cosLat;
    // Longitude offset from the central meridian scaled by cos(lat); on the central meridian A is
    // 0, so easting is exactly 500000.
    const double A = cosLat * (lonRad - lonOriginRad);
    const double e2 = eccSquared, e4 = e2 * e2, e6 = e4 * e2;

    const double M = a * ((1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256) * latRad -
                          (3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024) * std::sin(2 * latRad) +
                          (15 * e4 / 256 + 45 * e6 / 1024) * std::sin(4 * latRad) -
                          (35 * e6 / 3072) * std::sin(6 * latRad));

    easting = k0 * N *
                  (A + (1 - T + C) * A * A * A / 6 +
                   (5 - 18 * T + T * T + 72 * C - 58 * eccPrimeSquared) * A * A * A * A * A / 120) +
              500000.0;
    northing = k0 * (M + N * tanLat *
                             (A * A / 2 + (5 - T + 9 * C + 4 * C * C) * A * A * A * A / 24 +
                              (61 - 58 * T + T * T + 600 * C - 330 * eccPrimeSquared) * A * A * A * A * A * A / 720));
    // False northing keeps southern northings positive: the equator is 0 seen from the north and
    // 10000000 seen from the south.
    if (lat < 0) northing += 10000000.0;
    return true;
}

}  // namespace gpr
