#pragma once
// Where the printer status byte (port 0x379 on the PC) comes from: the signal generator, the Linux
// ppdev driver, direct port I/O, or a test source. Each source type gets its own tight sampling loop
// (SampleLoop below) so that no virtual call happens per sample.
#include <cstdint>
#include <string>

class StatusSource {
 public:
  virtual ~StatusSource() = default;
  // One read of the status register.
  virtual uint8_t Read() = 0;
  // The sampling loop: `count` reads into dst[0..count), each followed by a busy countdown of
  // `reload` steps (0 means 65,536).
  virtual void Sample(uint8_t* dst, uint32_t count, uint16_t reload) = 0;
  // German name for the banner, CP437, e.g. "Signalgenerator" or "Druckerport /dev/parport0".
  virtual std::string Name() const = 0;
};

// A source type may declare `static void CountdownStep()`; the loop then calls it on every step
// of the busy countdown. Only test sources do, to count the steps the real loop takes; for every
// other source the call is not there at all and the countdown is the bare register loop.
template <class Source>
concept CountsCountdownSteps = requires { Source::CountdownStep(); };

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

// Base for concrete sources: provides Read() and Sample() from the derived type's ReadStatus().
template <class Derived>
class StatusSourceBase : public StatusSource {
 public:
  uint8_t Read() override { return static_cast<Derived&>(*this).ReadStatus(); }
  void Sample(uint8_t* dst, uint32_t count, uint16_t reload) override {
    if (count != 0) SampleLoop(static_cast<Derived&>(*this), dst, count, reload);
  }
};
