#pragma once
// A trigger for a capture without a window: conditions on the four status lines that must all
// hold on the same sample, "busy_raw=r" or "select=1,ack=f". A line is named as its wire in a
// dump (select, paper_end, ack, busy_raw) or by its register bit (4 to 7); the value is r (rising),
// f (falling), e (either edge), 0 or 1. Edges compare a sample with the one before it, so the
// first sample of a capture can meet a level but never an edge.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class TriggerCondition {
 public:
  // The condition, or nothing with `germanError` (UTF-8, for the terminal) saying what is wrong.
  static std::optional<TriggerCondition> Parse(std::string_view text, std::string& germanError);

  bool Matches(uint8_t previous, uint8_t current) const {
    const uint8_t changed = previous ^ current;
    return (changed & edgeMask_) == edgeMask_ && (current & valueMask_) == value_;
  }
  // The index of the first of samples[0..) that meets the condition, each compared with the
  // sample before it (`previous` before the first); nothing when none does.
  std::optional<size_t> FindIn(uint8_t previous, std::span<const uint8_t> samples) const;

 private:
  // A level fixes its bit in value_; a rise or fall needs a change and fixes the new value; an
  // edge needs a change only.
  uint8_t edgeMask_ = 0;
  uint8_t valueMask_ = 0;
  uint8_t value_ = 0;
};
