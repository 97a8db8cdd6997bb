#pragma once
// Where the printer status byte (port 0x379 on the PC) comes from: the signal generator, the Linux
// ppdev driver, direct port I/O, or a test source. Each source type gets its own tight sampling loop
// (SampleLoop below) so that no virtual call happens per sample.
#include <cstdint>
#include <concepts>
#include <string>
#include <vector>

#include "core/capture.h"
#include "core/clock.h"

// Clock readings beside the samples: one before the first read, one after every kBlockSamples
// reads, one after the last. A read of the monotonic clock costs some tens of nanoseconds; once
// every few hundred reads it is lost in the reads themselves.
constexpr uint32_t kBlockSamples = 256;

class StatusSource {
 public:
  virtual ~StatusSource() = default;
  // One read of the status register.
  virtual uint8_t Read() = 0;
  // The sampling loop: `count` reads into dst[0..count), each followed by a busy countdown of
  // `reload` steps (0 means 65,536), the clock read into `marks` (appended; times counted from the
  // first reading) around every block. Returns the number of reads taken: fewer than `count` when
  // the port failed, and then Fault() says why.
  virtual uint32_t Sample(uint8_t* dst, uint32_t count, uint16_t reload, Clock& clock,
                          std::vector<TimeMark>& marks) = 0;
  // German name for the banner, CP437, e.g. "Signalgenerator" or "Druckerport /dev/parport0".
  virtual std::string Name() const = 0;
  // Why the reads stopped (German, CP437), or empty while they work.
  virtual std::string Fault() const { return {}; }
};

// A source type may declare `static void CountdownStep()`; the loop then calls it on every step
// of the busy countdown. Only test sources do, to count the steps the real loop takes; for every
// other source the call is not there at all and the countdown is the bare register loop.
template <class Source>
concept CountsCountdownSteps = requires { Source::CountdownStep(); };
// A source whose reads can fail declares `bool Failed() const`; the loop stops at the end of the
// block in which it turned true. Sources that cannot fail carry no test at all.
template <class Source>
concept CanFail = requires(const Source& s) { { s.Failed() } -> std::same_as<bool>; };

// The loop body: one read, one store, the position step, the reload and countdown, the sample
// counter. `source.ReadStatus()` is a non-virtual inline read of the concrete type.
template <class Source>
inline void SampleLoop(Source& source, uint8_t* dst, uint32_t count, uint16_t reload) {
  const uint32_t steps = reload == 0 ? 65536u : reload;
  uint8_t* position = dst;
  uint32_t samples = count;
  do {
    *position++ = source.ReadStatus();
    uint32_t countdown = steps;
    do {
      if constexpr (CountsCountdownSteps<Source>) Source::CountdownStep();
      // Keeps the countdown in a register and stops the compiler from folding it away.
      asm volatile("" : "+r"(countdown));
    } while (--countdown != 0);
  } while (--samples != 0);
}

// The loop in blocks, with a clock reading around each. Returns the reads taken.
template <class Source>
inline uint32_t TimedSampleLoop(Source& source, uint8_t* dst, uint32_t count, uint16_t reload, Clock& clock,
                                std::vector<TimeMark>& marks) {
  marks.reserve(marks.size() + count / kBlockSamples + 2);
  const uint64_t startNs = clock.NowNs();
  marks.push_back({0, Duration()});
  uint32_t taken = 0;
  while (taken < count) {
    const uint32_t block = count - taken < kBlockSamples ? count - taken : kBlockSamples;
    SampleLoop(source, dst + taken, block, reload);
    taken += block;
    marks.push_back({taken, Duration::Nanoseconds(static_cast<int64_t>(clock.NowNs() - startNs))});
    if constexpr (CanFail<Source>) {
      if (source.Failed()) break;
    }
  }
  return taken;
}

// Base for concrete sources: provides Read() and Sample() from the derived type's ReadStatus().
template <class Derived>
class StatusSourceBase : public StatusSource {
 public:
  uint8_t Read() override { return static_cast<Derived&>(*this).ReadStatus(); }
  uint32_t Sample(uint8_t* dst, uint32_t count, uint16_t reload, Clock& clock,
                  std::vector<TimeMark>& marks) override {
    if (count == 0) return 0;
    return TimedSampleLoop(static_cast<Derived&>(*this), dst, count, reload, clock, marks);
  }
};
