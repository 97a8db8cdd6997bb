#pragma once
// Calendar time as the program shows it: the CMOS clock, file dates, export names, VCD headers.
#include <ctime>
#include <string>

struct WallTime {
  int year, month, day, hour, minute, second;
};

// The same fields as the C library's broken-down time has them (years from 1900, months from 0),
// and back.
std::tm CalendarFields(const WallTime& t);
WallTime WallTimeOf(const std::tm& fields);
// The local calendar time of a moment of the system clock.
WallTime LocalWallTime(std::time_t moment);
// The moment of a local calendar time: LocalWallTime's inverse.
std::time_t LocalMoment(const WallTime& t);
// "YYYYMMDD-HHMMSS": the stamp in the names of exported pictures and dumps.
std::string CompactStamp(const WallTime& t);
