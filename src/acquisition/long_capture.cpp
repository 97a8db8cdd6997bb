#include "acquisition/long_capture.h"

#include <cstdio>

#include "analyzer/analyzer.h"

namespace {
constexpr uint8_t kEscapeCode = 27;
constexpr int kProgressRow = 29, kProgressColumn = 64;
constexpr int kProgressWidth = 15;  // what the main loop blanks of row 29
}  // namespace

std::string CaptureProgressText(uint64_t read, uint32_t count) {
  char text[32];
  std::snprintf(text, sizeof text, "%5llu von %5u", static_cast<unsigned long long>(read), count);
  return text;
}

bool LeaveAsked(Analyzer& a) { return a.pc.keyboard.TakeKeyWithCode(kEscapeCode) || a.pc.mouse.PressPending(); }

void LongCapture::Began() { beganNs_.store(a_.pc.host.NowNs(), std::memory_order_relaxed); }

void LongCapture::Aside(uint64_t read) {
  const uint64_t began = beganNs_.load(std::memory_order_relaxed);
  if (programEnd_ || Left() || began == kNotBegun) return;
  Machine& pc = a_.pc;
  if (pc.host.NowNs() - began < kQuietNs) return;
  try {
    if (!shown_) {
      shown_ = true;
      if (screenFirst_) screenFirst_(a_);
      pc.mouse.ShowPointer();  // a click must find its button
    }
    pc.console.Locate(kProgressRow, kProgressColumn);
    pc.console.PrintText(CaptureProgressText(read, count_));
    pc.host.Service();
  } catch (...) {
    // The program's end, thrown by Service() (core/program_exit.h) on the thread that samples:
    // kept and thrown again on the analyser's thread once the sampling has stopped.
    programEnd_ = std::current_exception();
    left_.store(true, std::memory_order_relaxed);
    return;
  }
  // While it runs long the capture reads the keyboard, as a command that reads it: ESC leaves it,
  // and every other key typed meanwhile is its to drop, so that none of them lands in the next
  // prompt (the line input of SAVE or LOAD) hours later.
  if (pc.keyboard.TakeAllKeysFinding(kEscapeCode) || pc.mouse.PressPending()) left_.store(true, std::memory_order_relaxed);
}

void LongCapture::Finish() {
  if (programEnd_) std::rethrow_exception(programEnd_);
  // A capture that stayed short drew nothing, so there is nothing to blank.
  if (!shown_) return;
  TextConsole& console = a_.pc.console;
  console.Locate(kProgressRow, kProgressColumn);
  console.PrintText(TextConsole::Blanks(kProgressWidth));
  a_.pc.mouse.HidePointer();
}
