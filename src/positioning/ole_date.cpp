/*
 * Converts between OLE dates, civil dates and Unix day numbers through one pivot: each OLE
 * conversion goes through a day count from 1 January 1970, which DaysFromCivil and CivilFromDays
 * produce and consume, shifted by kOleDateUnixEpochDays. The text formatters and
 * FixDateFromTimeOfDay build on CivilFromOleDate and OleDateFromCivil, so they share its rounding
 * to whole seconds.
 */
#include "positioning/ole_date.h"

#include <cmath>

#include "platform/text_file.h"

namespace gpr {

namespace {
constexpr int64_t kSecondsPerDay = 86400;
// 1 January 10000 as an OLE date: the end of what the date formats can show.
constexpr double kLastOleDate = 2958466.0;

// Division rounding toward minus infinity, where C++ truncates toward zero: FloorDiv(-1, 400) is
// -1, not 0, and FloorDiv(-1, 86400) puts one second before 1970 on day -1.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
}  // namespace

// Civil-from-days and days-from-civil after H. Hinnant's public-domain algorithms (era of 400 years).
int64_t DaysFromCivil(int year, int month, int day) {
    // Counting years from March puts February last, so a leap day never shifts the day of year of
    // the months after it; January and February belong to the previous year. For 1 March 1970: era
    // 4, yoe 370, doy 0, doe 135139, and 4 * 146097 + 135139 - 719468 = 59.
    int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t mp = (month + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t days, int& year, int& month, int& day) {
    const int64_t z = days + 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // Each term corrects the 365-day count for the leap days before doe in its 400-year era, which
    // keeps yoe within 0..399.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

double OleDateFromCivil(const CivilDateTime& t) {
    const int64_t days = DaysFromCivil(t.year, t.month, t.day) + kOleDateUnixEpochDays;
    const double fraction = (t.hour * 3600 + t.minute * 60 + t.second) / double(kSecondsPerDay);
    // Before the epoch the fraction still counts forward in time: -1.25 is 29 December 1899, 06:00.
    return days >= 0 ? days + fraction : days - fraction;
}

CivilDateTime CivilFromOleDate(double date) {
    CivilDateTime out;
    if (!std::isfinite(date) || std::fabs(date) >= kLastOleDate) return out;
    const double whole = std::trunc(date);
    int64_t day = static_cast<int64_t>(whole);
    int64_t seconds = std::llround(std::fabs(date - whole) * kSecondsPerDay);
    if (seconds >= kSecondsPerDay) {  // rounded up into the next day
        seconds -= kSecondsPerDay;
        day += 1;
    }
    CivilFromDays(day - kOleDateUnixEpochDays, out.year, out.month, out.day);
    out.hour = static_cast<int>(seconds / 3600);
    out.minute = static_cast<int>(seconds / 60 % 60);
    out.second = static_cast<int>(seconds % 60);
    return out;
}

std::string FormatOleDate(double date) {
    const CivilDateTime t = CivilFromOleDate(date);
    return CFormat("%04d-%02d-%02d", t.year, t.month, t.day);
}

std::string FormatOleTime(double date) {
    const CivilDateTime t = CivilFromOleDate(date);
    return CFormat("%02d:%02d:%02d", t.hour, t.minute, t.second);
}

double FixDateFromTimeOfDay(int hour, int minute, int second, int64_t nowUnix) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return 0.0;
    int64_t day = FloorDiv(nowUnix, kSecondsPerDay);
    const int64_t nowSeconds = nowUnix - day * kSecondsPerDay;
    const int64_t fixSeconds = hour * 3600 + minute * 60 + second;
    // Worked case: now 00:05:00 UTC and a fix at 23:59:50 give 86390 - 300 > 43200, so the fix is
    // dated the day before.
    if (fixSeconds - nowSeconds > kSecondsPerDay / 2) --day;  // fix from just before midnight, read after
    if (nowSeconds - fixSeconds > kSecondsPerDay / 2) ++day;  // receiver already past midnight, PC not
    CivilDateTime t;
    CivilFromDays(day, t.year, t.month, t.day);
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return OleDateFromCivil(t);
}

}  // namespace gpr
