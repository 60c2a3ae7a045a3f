#pragma once
// Geographic position to UTM northing, easting and zone on a reference ellipsoid, with the transverse
// Mercator series of the U.S. Geological Survey and the zone exceptions of southern Norway and Svalbard.
#include <string>

namespace gpr {

struct Ellipsoid {
    int id;
    const char* name;
    double equatorialRadius;      // metres
    double eccentricitySquared;
};

// 24 rows: a placeholder, then the published reference ellipsoids; row 23 is WGS-84.
extern const Ellipsoid kEllipsoids[24];

class UtmConverter {
public:
    static constexpr int kWgs84 = 23;
    UtmConverter() = default;

    // Latitude and longitude in degrees, south and west negative. False, outputs untouched, for a value
    // that is not a position: not finite, |latitude| > 90 or |longitude| > 180.
    bool LLtoUTM(double latitude, double longitude, double& northing, double& easting, std::string& zone) const;
    // The zone number LLtoUTM uses for a position it accepts (1 to 60).
    static int ZoneNumber(double latitude, double longitude);
    static char ZoneLetter(double latitude);

private:
    int m_nEllipsoid = kWgs84;
};

}  // namespace gpr
