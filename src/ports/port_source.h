#pragma once
// Where the port's readings come from: the signal generator, the Linux ppdev driver, direct port
// I/O, or a test source. Each source type gets its own tight sampling loop (the templates below,
// instantiated through PortSourceBase), so that no virtual call happens per read.
//
// Every run is timed by the host's monotonic clock. A source whose reads are slow (a port read
// costs a microsecond or more, far more than a clock reading) stamps every reading, so a read that
// the system held up moves no other sample; a fast one (the unpaced generator, the test sources)
// stamps a block of kBlockSamples readings at a time, where a clock reading per read would cost
// more than the read.
#include <bit>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/failure.h"
#include "core/port_lines.h"
#include "core/time_line.h"

// The readings between two clock readings of a fast source.
constexpr uint32_t kBlockSamples = 256;
// No deadline.
constexpr uint64_t kNoDeadline = UINT64_MAX;

// The busy countdown after each reading: `delayCount` steps, and 0 steps for 65,536, as the
// counter register wraps. The trigger's wait has none (CountdownSteps is not used there).
constexpr uint32_t CountdownSteps(uint16_t delayCount) { return delayCount == 0 ? 65536u : delayCount; }

// One run of the sampling loop.
struct SampleRequest {
  PortSample* dst = nullptr;     // `count` readings go here, in reading order
  uint32_t count = 0;
  uint32_t countdownSteps = 1;   // after each reading
  RegisterSet registers = kStatusRegisterOnly;
  Clock* clock = nullptr;
  // The capture's first clock reading, which every mark counts from; empty in the first run of a
  // capture, which sets it to its own first reading.
  std::optional<uint64_t>* origin = nullptr;
  uint64_t firstSample = 0;      // the capture's number of dst[0]
  // The time of the capture's reading before dst[0], counted from the origin (zero before the
  // first): where a run of one reading (a slow source's) takes its length from.
  Duration previousStamp;
  uint64_t deadlineNs = kNoDeadline;  // the run ends after the reading (or block) that passes it
  // A slow source reads the port once before the first sample and drops the reading. After a
  // pause the first read's way back from the port is slow (cold caches, the driver's own path),
  // so the first sample would be stamped up to a read late; the reads after it are hot.
  bool warmUp = false;
  // The run's marks are appended: one at its first sample, then at every sample (a slow source) or
  // every kBlockSamples, and one at the number after its last sample, when the run ended. Nothing
  // when no reading was taken.
  std::vector<TimeMark>* marks = nullptr;
};

class PortSource {
 public:
  virtual ~PortSource() = default;
  // One read of the status register.
  virtual uint8_t Read() = 0;
  // The sampling loop. Returns the readings taken: fewer than asked when the deadline passed, or
  // when the port failed (Fault() says why; the failed reading is not among them).
  virtual uint32_t Sample(const SampleRequest& request) = 0;
  // The registers this source can read.
  virtual RegisterSet Readable() const { return kStatusRegisterOnly; }
  // Prepares the port to read lines of these registers as inputs (the data lines in input
  // direction, the control lines' outputs released high); false when it cannot, Fault() says why.
  virtual bool PrepareInputs(RegisterSet registers) {
    (void)registers;
    return true;
  }
  // Whether every reading is stamped (a slow source) or a block of them (a fast one).
  virtual bool StampsEveryRead() const = 0;
  // German name for the banner and the messages (UTF-8), e.g. "Signalgenerator" or
  // "Druckerport /dev/parport0".
  virtual std::string Name() const = 0;
  // Why the reads stopped, if they did.
  virtual std::optional<Failure> Fault() const { return std::nullopt; }
};

// A source type may declare `static void CountdownStep()`; the loop then calls it on every step
// of the busy countdown. Only test sources do, to count the steps the real loop takes; for every
// other source the call is not there at all and the countdown is the bare register loop.
template <class Source>
concept CountsCountdownSteps = requires { Source::CountdownStep(); };
// A source whose reads can fail declares `bool Failed() const`, true from the failed read on; the
// loop stops before storing that read. Sources that cannot fail carry no test at all.
template <class Source>
concept CanFail = requires(const Source& s) { { s.Failed() } -> std::same_as<bool>; };
// A source that paces its reads itself, so slowly that one reading can take longer than a whole
// run is meant to last (the generator at a pace such as 1 s), declares
// `bool ReadsDueBy(uint32_t reads, uint64_t deadlineNs)`: true when the next `reads` reads can be
// taken without holding the run far past its deadline; else it has rested (slept) until the
// deadline and the loop ends the run before the reading. So a run keeps to its deadline however
// slow the source, and whoever runs the runs can stop between them.
template <class Source>
concept PacesItsReads = requires(Source& s, uint32_t reads, uint64_t deadline) {
  { s.ReadsDueBy(reads, deadline) } -> std::same_as<bool>;
};

namespace sampling_loop {

// Whether the run goes on to the next reading of these registers (see PacesItsReads).
template <class Source>
inline bool ReadingDue(Source& source, RegisterSet registers, uint64_t deadlineNs) {
  if constexpr (PacesItsReads<Source>) {
    return source.ReadsDueBy(static_cast<uint32_t>(std::popcount(registers)), deadlineNs);
  } else {
    (void)source, (void)registers, (void)deadlineNs;
    return true;
  }
}

template <class Source>
inline void Countdown(uint32_t steps) {
  for (uint32_t countdown = steps; countdown != 0; --countdown) {
    if constexpr (CountsCountdownSteps<Source>) Source::CountdownStep();
    // Keeps the countdown in a register and stops the compiler from folding it away.
    asm volatile("" : "+r"(countdown));
  }
}

// One reading of the registers asked for, in the order data, status, control (base+0, +1, +2).
template <class Source>
inline PortSample Read(Source& source, RegisterSet registers) {
  if (registers == kStatusRegisterOnly) return StatusSample(source.ReadStatus());
  PortSample value = 0;
  if (registers & RegisterBit(PortRegister::Data)) value |= RegisterWord(PortRegister::Data, source.ReadData());
  if (registers & RegisterBit(PortRegister::Status)) value |= StatusSample(source.ReadStatus());
  if (registers & RegisterBit(PortRegister::Control))
    value |= RegisterWord(PortRegister::Control, source.ReadControl());
  return value;
}

// The register after whose read a stamped reading takes its clock reading: the middle one of those
// read, so that every register of the reading lies within one register read of its stamp.
constexpr PortRegister Anchor(RegisterSet registers) {
  if (registers & RegisterBit(PortRegister::Status)) return PortRegister::Status;
  if (registers & RegisterBit(PortRegister::Data)) return PortRegister::Data;
  return PortRegister::Control;
}

template <class Source>
inline PortSample ReadStamped(Source& source, RegisterSet registers, PortRegister anchor, Clock& clock,
                              uint64_t& stamp) {
  if (registers == kStatusRegisterOnly) {
    const uint8_t status = source.ReadStatus();
    stamp = clock.NowNs();
    return StatusSample(status);
  }
  PortSample value = 0;
  for (const PortRegister r : kPortRegisters) {
    if (!(registers & RegisterBit(r))) continue;
    const uint8_t byte = r == PortRegister::Data     ? source.ReadData()
                         : r == PortRegister::Status ? source.ReadStatus()
                                                     : source.ReadControl();
    value |= RegisterWord(r, byte);
    if (r == anchor) stamp = clock.NowNs();
  }
  return value;
}

inline Duration Since(uint64_t originNs, uint64_t ns) { return Duration::Nanoseconds(static_cast<int64_t>(ns - originNs)); }

inline uint64_t StartRun(const SampleRequest& r) {
  const uint64_t start = r.clock->NowNs();
  if (!r.origin->has_value()) *r.origin = start;
  return start;
}

// A slow source: each reading stamped right after its (middle) register read. The run's end lies
// one reading after its last, at the run's mean distance between readings (a run of one reading:
// as far after it as it came after the reading before, or after the origin). A run may end before
// its first reading (PacesItsReads) and even after the warm-up alone: the origin, set then, is where
// the first sample's read began, as a slow source's read lasts until its pace has passed.
template <class Source>
uint32_t StampedRun(Source& source, const SampleRequest& r) {
  Clock& clock = *r.clock;
  if (r.warmUp) {
    if (!ReadingDue(source, r.registers, r.deadlineNs)) return 0;
    (void)Read(source, r.registers);
  }
  const uint64_t start = StartRun(r);
  const uint64_t origin = **r.origin;
  const PortRegister anchor = Anchor(r.registers);
  uint64_t stamp = start, firstStamp = start;
  uint32_t taken = 0;
  while (taken < r.count) {
    if (!ReadingDue(source, r.registers, r.deadlineNs)) break;
    const PortSample value = ReadStamped(source, r.registers, anchor, clock, stamp);
    if constexpr (CanFail<Source>) {
      if (source.Failed()) break;
    }
    r.dst[taken] = value;
    r.marks->push_back({r.firstSample + taken, Since(origin, stamp)});
    if (taken == 0) firstStamp = stamp;
    ++taken;
    Countdown<Source>(r.countdownSteps);
    if (stamp >= r.deadlineNs) break;
  }
  if (taken != 0) {
    // The last reading's own stamp: a read that failed after it was stamped as well.
    const Duration last = r.marks->back().time;
    const Duration step = taken > 1 ? (last - Since(origin, firstStamp)).DividedBy(taken - 1)
                                    : Since(origin, firstStamp) - r.previousStamp;
    r.marks->push_back({r.firstSample + taken, last + step});
  }
  return taken;
}

// A fast source: the clock read before the first reading and after every block.
template <class Source>
uint32_t BlockRun(Source& source, const SampleRequest& r) {
  Clock& clock = *r.clock;
  const uint64_t start = StartRun(r);
  const uint64_t origin = **r.origin;
  const size_t firstMark = r.marks->size();
  r.marks->push_back({r.firstSample, Since(origin, start)});
  uint32_t taken = 0;
  bool failed = false;
  while (taken < r.count && !failed) {
    const uint32_t block = r.count - taken < kBlockSamples ? r.count - taken : kBlockSamples;
    uint32_t done = 0;
    for (; done < block; ++done) {
      const PortSample value = Read(source, r.registers);
      if constexpr (CanFail<Source>) {
        if (source.Failed()) {
          failed = true;
          break;
        }
      }
      r.dst[taken + done] = value;
      Countdown<Source>(r.countdownSteps);
    }
    taken += done;
    const uint64_t now = clock.NowNs();
    if (done != 0) r.marks->push_back({r.firstSample + taken, Since(origin, now)});
    if (now >= r.deadlineNs) break;
  }
  if (taken == 0) r.marks->resize(firstMark);
  return taken;
}

}  // namespace sampling_loop

// Base for concrete sources: Read() and Sample() from the derived type's inline
// ReadStatus() (and ReadData(), ReadControl() where it has them). A slow source type declares
// `static constexpr bool kStamped = true` (every reading stamped); a type that decides it per
// object overrides StampsEveryRead(); the others stamp blocks.
template <class Derived>
class PortSourceBase : public PortSource {
 public:
  uint8_t Read() override { return Self().ReadStatus(); }
  uint32_t Sample(const SampleRequest& request) override {
    if (request.count == 0) return 0;
    if (StampsEveryRead()) return sampling_loop::StampedRun(Self(), request);
    return sampling_loop::BlockRun(Self(), request);
  }
  bool StampsEveryRead() const override {
    if constexpr (requires { Derived::kStamped; }) return Derived::kStamped;
    return false;
  }

  // A source without these registers reads them as nothing (Readable() says which it has).
  uint8_t ReadData() { return 0; }
  uint8_t ReadControl() { return 0; }

 private:
  Derived& Self() { return static_cast<Derived&>(*this); }
};
