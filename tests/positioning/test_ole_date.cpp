/*
 * Tests conversion between civil UTC times and OLE day numbers (day zero is 1899-12-30, the
 * fraction is the time of day), their formatting, and fix dates built from a receiver's time of
 * day plus the PC's UTC clock. Cases cover midnight rollovers, leap days, out-of-range fields, and
 * independence from time zone and locale.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <ctime>

#include "positioning/gps_parser.h"
#include "positioning/ole_date.h"
#include "temp_dir.h"

namespace gpr {
namespace {

// Seconds since 1970 for a UTC civil time: the day count times 86400 plus the seconds of the day.
int64_t Unix(int y, int mo, int d, int h, int mi, int s) {
    return DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

double Ole(int y, int mo, int d, int h, int mi, int s) { return OleDateFromCivil({y, mo, d, h, mi, s}); }

TEST(OleDate, CivilArithmetic) {
    EXPECT_EQ(Ole(1899, 12, 30, 0, 0, 0), 0.0);
    EXPECT_EQ(Ole(1900, 1, 1, 0, 0, 0), 2.0);
    EXPECT_EQ(Ole(1970, 1, 1, 0, 0, 0), 25569.0);
    EXPECT_EQ(Ole(2000, 2, 29, 6, 0, 0), 36585.25);
    // Before day zero the time of day extends away from zero: day -1 plus 6 hours gives -1.25, not
    // -0.75.
    EXPECT_EQ(Ole(1899, 12, 29, 6, 0, 0), -1.25);
    for (double d : {0.0, 2.0, 36585.25, 45000.5, -1.25, 59.0, 60.0, 61.0}) {
        const CivilDateTime t = CivilFromOleDate(d);
        EXPECT_EQ(OleDateFromCivil(t), d) << d;
    }
    // 12:35:19 does not survive as an exact binary fraction; formatting rounds to the nearest second.
    const double fix = Ole(2024, 3, 14, 12, 35, 19);
    EXPECT_EQ(FormatOleTime(fix), "12:35:19");
    EXPECT_EQ(FormatOleTime(fix - 0.4 / 86400), "12:35:19");
    EXPECT_EQ(FormatOleDate(fix), "2024-03-14");
    // 0.6 s past 23:59:59 rounds up to the next second, which carries into the next day for both
    // the time and the date.
    EXPECT_EQ(FormatOleTime(Ole(2024, 3, 14, 23, 59, 59) + 0.6 / 86400), "00:00:00");
    EXPECT_EQ(FormatOleDate(Ole(2024, 3, 14, 23, 59, 59) + 0.6 / 86400), "2024-03-15");
    // NaN and absurdly large values both format as day zero.
    EXPECT_EQ(FormatOleDate(std::nan("")), "1899-12-30");
    EXPECT_EQ(FormatOleDate(1e300), "1899-12-30");
}

TEST(OleDate, FixDateAroundMidnight) {
    // Receiver time of day against the PC's UTC clock.
    EXPECT_EQ(FixDateFromTimeOfDay(22, 30, 0, Unix(2024, 3, 14, 22, 30, 5)), Ole(2024, 3, 14, 22, 30, 0));
    // The PC clock is already past midnight, so the receiver's 23:59:59 belongs to the previous
    // day; the next line is the reverse.
    EXPECT_EQ(FixDateFromTimeOfDay(23, 59, 59, Unix(2024, 3, 15, 0, 0, 1)), Ole(2024, 3, 14, 23, 59, 59));
    EXPECT_EQ(FixDateFromTimeOfDay(0, 0, 1, Unix(2024, 3, 14, 23, 59, 58)), Ole(2024, 3, 15, 0, 0, 1));
    // Across a month and a leap day.
    EXPECT_EQ(FixDateFromTimeOfDay(0, 0, 1, Unix(2024, 2, 29, 23, 59, 58)), Ole(2024, 3, 1, 0, 0, 1));
    // An hour of 25 or a minute of 60 is rejected as 0.0.
    EXPECT_EQ(FixDateFromTimeOfDay(25, 0, 0, Unix(2024, 3, 14, 12, 0, 0)), 0.0);
    EXPECT_EQ(FixDateFromTimeOfDay(12, 60, 0, Unix(2024, 3, 14, 12, 0, 0)), 0.0);
}

TEST(OleDate, FixDateIgnoresTimeZoneAndLocale) {
    const int64_t now = Unix(2024, 3, 14, 22, 30, 5);
    const std::string gga = "$GPGGA,223000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
    const double expect = Ole(2024, 3, 14, 22, 30, 0);
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    // Each time zone is crossed with each locale, and tzset applies the TZ change, so any
    // dependence on local time or decimal separators would show.
    for (const char* tz : {"Pacific/Kiritimati", "Etc/GMT+12", "UTC"}) {
        for (const char* loc : {"de_DE.UTF-8", "en_US.UTF-8", "C"}) {
            test::ScopedEnv env("TZ", tz);
            tzset();
            std::setlocale(LC_ALL, loc);
            EXPECT_EQ(NmeaFixDateTime(gga, now), expect) << tz << " " << loc;
            // Seconds of the day, 81000.5; the half second is dropped, since the result must equal
            // 22:30:00 exactly.
            EXPECT_EQ(TsipFixDateTime(22 * 3600 + 30 * 60 + 0.5f, now), expect) << tz << " " << loc;
            EXPECT_EQ(FormatOleDate(expect), "2024-03-14");
        }
    }
    std::setlocale(LC_ALL, saved.c_str());
    tzset();
    EXPECT_EQ(NmeaFixDateTime("$GPGGA,250000,", now), 0.0);
}

}  // namespace
}  // namespace gpr
