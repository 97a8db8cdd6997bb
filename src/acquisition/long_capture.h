#pragma once
// The window's side of a capture that takes long: a source at a slow pace (the generator at
// sim:5ms reads for 5.4 minutes, at sim:1s for 18 hours), or a machine that holds the reads up.
// A capture of ordinary length (about 130 ms) runs undisturbed in the sampling loop: nothing else
// happens until it is complete. Once one has run for kQuietNs, the window is served again while
// the threads go on reading: the screen (at start-up the whole screen, drawn first), the pointer,
// and on row 29 from column 64 how many of the samples have been read, "  517 von 64896".
// ESC or a click leaves the capture (the click then does in the main loop what it always does:
// QUIT ends the program, START begins a new capture), and closing the window or a stop signal ends
// the program, all within a step of the reads.
//
// The threads that read the port see only Left() and Began(); everything else runs on the
// window's thread, in Aside() while the reads go on and in Finish() after them.
#include <atomic>
#include <cstdint>
#include <exception>
#include <string>

struct Analyzer;

// What a long capture shows before its progress: nothing (the screen of the command stays), or
// the whole screen (start-up, which has drawn none yet).
using ScreenFirst = void (*)(Analyzer&);

// "  517 von 64896": the samples read and those the capture takes, 15 characters.
std::string CaptureProgressText(uint64_t read, uint32_t count);

// Whether the person at the window asks to leave a wait on the port (TRIGG's, a long capture's):
// ESC, which is taken, or a click, which the mouse driver keeps for the main loop. Other keys stay
// waiting. No host service.
bool LeaveAsked(Analyzer& a);

class LongCapture {
 public:
  static constexpr uint64_t kQuietNs = 500000000;   // what a capture may take without a word
  static constexpr uint64_t kServeEveryNs = 50000000;

  LongCapture(Analyzer& a, uint32_t count, ScreenFirst screenFirst) : a_(a), count_(count), screenFirst_(screenFirst) {}

  // On the threads that read the port: whether to stop; the first sample's read begins (START at
  // once, TRIGG after its edge).
  bool Left() const { return left_.load(std::memory_order_relaxed); }
  void Began();

  // On the window's thread, about every kServeEveryNs while the reads go on, with the samples read
  // so far. Never throws: an end of the program (the window closed, a stop signal) waits in
  // Finish() until the reads have ended.
  void Aside(uint64_t read);
  // After the reads: the pointer and row 29 as they were, and the end of the program if one came.
  void Finish();
  // The capture was left by ESC or a click (not ended by the program's end).
  bool WasLeft() const { return Left() && !programEnd_; }

 private:
  Analyzer& a_;
  const uint32_t count_;
  const ScreenFirst screenFirst_;
  static constexpr uint64_t kNotBegun = UINT64_MAX;
  std::atomic<bool> left_{false};
  std::atomic<uint64_t> beganNs_{kNotBegun};
  bool shown_ = false;
  std::exception_ptr programEnd_;
};
