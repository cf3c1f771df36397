/*
 * Holds the engine-wide settings object and gives expression contexts today's local date as
 * YYYYMMDD text.
 */
#include "EngineSettings.h"

#include <cstdio>
#include <ctime>

#include "SettingsContext.h"

namespace xb {

namespace detail {

EngineSettings gSettings;

}  // namespace detail

std::string SettingsContext::Today() const {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

}  // namespace xb
