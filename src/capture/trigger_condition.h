#pragma once
// What a trigger waits for, on the bits of a reading as the registers gave them: levels and edges
// that must all hold on the same reading, or a change of any of some lines from a reading taken
// before the wait (the window's TRIGG).
// Edges compare a reading with the one before it, so the first reading of a capture can meet a
// level but never an edge; a change from a reference can be met by the first reading too.
#include <cstddef>
#include <optional>
#include <span>

#include "core/port_lines.h"

class TriggerCondition {
 public:
  // Met by a reading in which any of the lines in `mask` differs from `reference`.
  static TriggerCondition AnyChangeFrom(PortSample mask, PortSample reference) {
    TriggerCondition condition;
    condition.differMask_ = mask;
    condition.reference_ = reference & mask;
    return condition;
  }
  // The line `mask` is at this level (a register bit).
  void RequireLevel(PortSample mask, bool high) {
    valueMask_ |= mask;
    if (high) value_ |= mask;
  }
  // The line `mask` changes: to high, to low, or either way (nothing).
  void RequireChange(PortSample mask, std::optional<bool> toHigh) {
    edgeMask_ |= mask;
    if (toHigh) RequireLevel(mask, *toHigh);
  }

  bool Matches(PortSample previous, PortSample current) const {
    const PortSample changed = previous ^ current;
    return (changed & edgeMask_) == edgeMask_ && (current & valueMask_) == value_ &&
           (differMask_ == 0 || (current & differMask_) != reference_);
  }
  // The index of the first of samples[0..) that meets the condition, each compared with the
  // sample before it (`previous` before the first); nothing when none does.
  std::optional<size_t> FindIn(PortSample previous, std::span<const PortSample> samples) const {
    for (size_t i = 0; i < samples.size(); ++i) {
      if (Matches(previous, samples[i])) return i;
      previous = samples[i];
    }
    return std::nullopt;
  }

 private:
  PortSample edgeMask_ = 0;    // must change
  PortSample valueMask_ = 0;   // must have the level in value_
  PortSample value_ = 0;
  PortSample differMask_ = 0;  // at least one of them must differ from reference_
  PortSample reference_ = 0;
};
