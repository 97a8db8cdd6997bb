#pragma once
// The sampling loop of each source type, instantiated by PortSourceBase (ports/port_source_base.h)
// for the members the type declares (ports/source_members.h): a slow source stamps every reading
// right after its read, a fast one every block of kBlockSamples; the busy countdown after each
// reading stays in a register; a failed read ends the run before it is stored.
#include <bit>
#include <cstdint>
#include <optional>

#include "core/clock.h"
#include "core/failure.h"
#include "core/port_lines.h"
#include "core/time_line.h"
#include "ports/sample_request.h"
#include "ports/source_members.h"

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

// Whether the read just taken failed (ReadsCanFail); its failure is kept then.
template <class Source>
inline bool StoppedByFailure(const Source& source, Result<void>& failure) {
  if constexpr (ReadsCanFail<Source>) {
    failure = source.LastRead();
    return !failure.ok();
  } else {
    (void)source, (void)failure;
    return false;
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
SampleRun StampedRun(Source& source, const SampleRequest& r) {
  Clock& clock = *r.clock;
  SampleRun run;
  if (r.warmUp) {
    if (!ReadingDue(source, r.registers, r.deadlineNs)) return run;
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
    if (StoppedByFailure(source, run.reading)) break;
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
  run.taken = taken;
  return run;
}

// A fast source: the clock read before the first reading and after every block.
template <class Source>
SampleRun BlockRun(Source& source, const SampleRequest& r) {
  Clock& clock = *r.clock;
  const uint64_t start = StartRun(r);
  const uint64_t origin = **r.origin;
  const size_t firstMark = r.marks->size();
  r.marks->push_back({r.firstSample, Since(origin, start)});
  SampleRun run;
  uint32_t taken = 0;
  while (taken < r.count && run.reading.ok()) {
    const uint32_t block = r.count - taken < kBlockSamples ? r.count - taken : kBlockSamples;
    uint32_t done = 0;
    for (; done < block; ++done) {
      const PortSample value = Read(source, r.registers);
      if (StoppedByFailure(source, run.reading)) break;
      r.dst[taken + done] = value;
      Countdown<Source>(r.countdownSteps);
    }
    taken += done;
    const uint64_t now = clock.NowNs();
    if (done != 0) r.marks->push_back({r.firstSample + taken, Since(origin, now)});
    if (now >= r.deadlineNs) break;
  }
  if (taken == 0) r.marks->resize(firstMark);
  run.taken = taken;
  return run;
}

}  // namespace sampling_loop
