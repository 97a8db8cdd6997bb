#pragma once
// What a source type declares to derive from PortSourceBase<Type> (ports/port_source_base.h),
// which builds the sampling loop and the PortSource calls from it, without a virtual call or a
// test of a member it has not got:
//
//   uint8_t ReadStatus();            required: one read of the status register (base + 1)
//   std::string Name() const;        required (override): the source's German name
//   uint8_t ReadData(), ReadControl();   the data (base + 0) and control (base + 2) registers, with
//                                    RegisterSet Readable() const (override) saying so; without
//                                    them both read as 0
//   static constexpr bool kStamped = true;   a slow source: every reading stamped (or
//                                    bool StampsEveryRead() const override, decided per object);
//                                    without it the readings are stamped in blocks
//   Result<void> PrepareInputs(RegisterSet) override;   lines of the other registers as inputs
//   and the three below, each tested for by a concept.
#include <concepts>
#include <cstdint>
#include <optional>

#include "core/failure.h"

// A source whose reads can fail declares `Result<void> LastRead() const`: the
// failure of its first failed read, from that read on. The loop stops before storing that read and
// hands the failure on. Sources that cannot fail carry no test at all.
template <class Source>
concept ReadsCanFail = requires(const Source& s) {
  { s.LastRead() } -> std::same_as<Result<void>>;
};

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

// A source type may declare `static void CountdownStep()`; the loop then calls it on every step
// of the busy countdown. Only test sources do, to count the steps the real loop takes; for every
// other source the call is not there at all and the countdown is the bare register loop.
template <class Source>
concept CountsCountdownSteps = requires { Source::CountdownStep(); };
