/*
 * Appends event lines to a log whose descriptor sits in one process-wide atomic. OpenLog stores it
 * after a successful open and ends the process with status 2 after a failed one; with an empty
 * path it stays -1, and LogEvent then returns without writing.
 */
#include "fake_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace fake_parport {
namespace {

std::atomic<int> logFd{-1};

class Line {
 public:
  void Add(const char* text) {
    const size_t n = std::strlen(text);
    // One byte is held back from the zeroed buffer, so Text() stays terminated; text beyond 127
    // characters in total is cut off.
    const size_t room = sizeof text_ - 1 - length_;
    const size_t take = n < room ? n : room;
    std::memcpy(text_ + length_, text, take);
    length_ += take;
  }
  void AddNumber(int value) {
    char digits[16];
    int i = sizeof digits;
    digits[--i] = '\0';
    // Negating as unsigned avoids signed overflow for the lowest int: -2147483648 gives
    // 2147483648.
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    // Digits come lowest first, so they fill the buffer backwards; the body runs once even for 0,
    // giving "0".
    do {
      digits[--i] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[--i] = '-';
    Add(digits + i);
  }
  const char* Text() const { return text_; }
  size_t Length() const { return length_; }

 private:
  char text_[128] = {};
  size_t length_ = 0;
};

}  // namespace

void OpenLog(const char* path, int (*realOpen)(const char*, int, ...)) {
  if (path[0] == '\0') return;
  const int fd = realOpen(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    static const char kMessage[] = "fake_parport: the log FAKE_PARPORT_LOG cannot be opened\n";
    if (::write(STDERR_FILENO, kMessage, sizeof kMessage - 1) < 0) {
    }
    ::_exit(2);
  }
  logFd.store(fd);
}

void LogEvent(const char* event, int fd, const char* detail) {
  const int out = logFd.load(std::memory_order_relaxed);
  if (out < 0) return;
  Line line;
  line.Add(event);
  if (fd >= 0) {
    line.Add(" fd=");
    line.AddNumber(fd);
  }
  if (detail) {
    line.Add(" ");
    line.Add(detail);
  }
  line.Add("\n");
  if (::write(out, line.Text(), line.Length()) < 0) {
    // A log that cannot be written loses the line; the port goes on working.
  }
}

}  // namespace fake_parport
