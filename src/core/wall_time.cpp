/*
 * Converts between WallTime, the C library's broken-down time and time_t; the year and month
 * offsets are applied in one pair of functions.
 */
#include "core/wall_time.h"

#include <cstdio>

std::tm CalendarFields(const WallTime& t) {
  std::tm fields{};
  fields.tm_year = t.year - 1900;
  fields.tm_mon = t.month - 1;
  fields.tm_mday = t.day;
  fields.tm_hour = t.hour;
  fields.tm_min = t.minute;
  fields.tm_sec = t.second;
  return fields;
}

WallTime WallTimeOf(const std::tm& fields) {
  return WallTime{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min,
                  fields.tm_sec};
}

WallTime LocalWallTime(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  return WallTimeOf(local);
}

std::time_t LocalMoment(const WallTime& t) {
  std::tm local = CalendarFields(t);
  local.tm_isdst = -1;  // as the calendar has it that day
  // mktime carries out-of-range fields over, so 31 April gives the moment of 1 May; it returns -1
  // for a time it cannot represent.
  return std::mktime(&local);
}

std::string CompactStamp(const WallTime& t) {
  char text[40];
  // The widths are minimums; snprintf cuts longer text at 39 characters.
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}
