/*
 * Gives the moment a chart is made and writes it in TIFF's DateTime form. A set, non-empty
 * SOURCE_DATE_EPOCH is checked and broken down in UTC; otherwise the present moment is broken down
 * in local time.
 */
#include "parameters/chart_date.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "parameters/errors.h"

namespace chart {
namespace {

std::time_t SourceDateEpoch(const std::string& text) {
  constexpr long long kFirst = -62167219200LL, kLast = 253402300799LL;  // 0000-01-01, 9999-12-31 23:59:59
  // Only a leading minus may precede the digits. Any other non-digit leaves digits short of npos
  // and the text is refused. The text must not be empty, which DateOfChart ensures by testing
  // *epoch.
  const std::size_t digits = text.find_first_not_of("0123456789", text[0] == '-' ? 1 : 0);
  // Cleared first, so that an ERANGE from strtoll on a value past long long tells overflow apart
  // from a value that merely reads as the limit.
  errno = 0;
  const long long seconds = std::strtoll(text.c_str(), nullptr, 10);
  // A lone "-" has no non-digit past the sign, and strtoll reads it as 0, so it is refused by
  // name.
  if (digits != std::string::npos || text == "-" || errno != 0 || seconds < kFirst || seconds > kLast)
    throw ChartError("SOURCE_DATE_EPOCH '" + text + "' is not a whole number of seconds since 1970 within the "
                     "years 0 to 9999",
                     ChartError::Kind::SourceDate);
  return static_cast<std::time_t>(seconds);
}

}  // namespace

ChartDate DateOfChart() {
  ChartDate date;
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch && *epoch) {
    const std::time_t fixed = SourceDateEpoch(epoch);
    ::gmtime_r(&fixed, &date.time);
    date.fixed = true;
  } else {
    const std::time_t now = std::time(nullptr);
    ::localtime_r(&now, &date.time);
  }
  return date;
}

std::string TiffDateTime(const ChartDate& date) {
  const std::tm& t = date.time;
  char text[80];
  std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

}  // namespace chart
