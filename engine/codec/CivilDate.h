// Days of the proleptic Gregorian calendar: the one day arithmetic of the engine's date text,
// the field codec and the table component's date fields. Standard library only.
#pragma once

#include <cstdint>

namespace xbcodec {

bool IsLeapYear(int year);

// Whether `year`-`month`-`day` is a real day of the years 1 to 9999.
bool IsValidDate(int year, int month, int day);

// The number of days from 1970-01-01 to a day (negative before it). `month` is 1 to 12, `day`
// 1 to 31; any year.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);

// The day `days` days from 1970-01-01: DaysFromCivil's inverse.
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day);

}  // namespace xbcodec
