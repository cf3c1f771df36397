/*
 * Builds the engine's number and date formats once from the platform's regional settings, and
 * expands two-digit years into a window ending at the current year.
 */
#include "TXbFormatSettings.h"

#include "LocalTime.h"
#include "RegionalSettings.h"

TXbFormatSettings SystemFormatSettings() {
  platform::RegionalSettings regional = platform::CurrentRegionalSettings();
  TXbFormatSettings settings;
  settings.ShortDateFormat = regional.shortDateFormat;
  if (!regional.dateSeparator.empty()) settings.DateSeparator = regional.dateSeparator[0];
  if (!regional.decimalSeparator.empty()) settings.DecimalSeparator = regional.decimalSeparator[0];
  // An empty thousands separator becomes a blank, while an empty date or decimal separator keeps
  // its default.
  settings.ThousandSeparator =
      regional.thousandSeparator.empty() ? ' ' : regional.thousandSeparator[0];
  return settings;
}

TXbFormatSettings& XbFormatSettings() {
  // Read from the system on the first call only; the returned reference lets callers change it.
  static TXbFormatSettings settings = SystemFormatSettings();
  return settings;
}

int CurrentYear() {
  return platform::Today().Year;
}

int ExpandTwoDigitYear(int year) {
  if (year >= 100) return year;
  int window = XbFormatSettings().TwoDigitYearWindow;
  int begin = CurrentYear() - window;
  int expanded = year + (begin / 100) * 100;
  // With current year 2024 and a window of 80, begin is 1944: 50 becomes 1950, and 30 becomes
  // 1930, below begin, so 2030. A window of 0 keeps the current century.
  if (window > 0 && expanded < begin) expanded += 100;
  return expanded;
}
