#pragma once
// OLE dates: days since 30 December 1899 as a double, the fraction being the time of day. Plain civil-date
// arithmetic in UTC: no time zone, no locale, no parsing.
#include <cstdint>
#include <string>

namespace gpr {

struct CivilDateTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
};

// Days from 1 January 1970 to the given date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int year, int month, int day);
// The date of a day number counted from 1 January 1970.
void CivilFromDays(int64_t days, int& year, int& month, int& day);

// Days between 30 December 1899 and 1 January 1970.
constexpr int64_t kOleDateUnixEpochDays = 25569;

double OleDateFromCivil(const CivilDateTime& t);
// Splits an OLE date, rounded to the nearest second (a stored 12:35:19 may read back as 12:35:18.999...).
// Dates before 1899 keep the OLE rule: the fraction counts forward from the start of the (negative) day.
// Non-finite or absurd values (beyond year 9999) give 30 December 1899, 00:00:00.
CivilDateTime CivilFromOleDate(double date);

// "%Y-%m-%d" and "%H:%M:%S" of an OLE date.
std::string FormatOleDate(double date);
std::string FormatOleTime(double date);

// The fix time of a receiver that gives only the time of day (UTC): the date is the UTC date of `nowUnix`,
// moved back or forward a day when the receiver's time differs from the time now by more than 12 hours
// (around midnight the two belong to different days). A time of day outside 00:00:00..23:59:59 gives 0.
double FixDateFromTimeOfDay(int hour, int minute, int second, int64_t nowUnix);

}  // namespace gpr
