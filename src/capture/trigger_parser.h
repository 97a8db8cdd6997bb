#pragma once
// A trigger as the command line gives it: conditions on the captured lines that must all hold on
// the same sample, "busy_raw=r" or "select=1,ack=f". A line is named as its wire in the dump: the
// screen's four by their names (select, paper_end, ack, busy_raw) or register bits (4 to 7) at
// their register levels, chosen lines by their IEEE 1284 names at their pin levels. The value is
// r (rising), f (falling), e (either edge), 0 or 1.
#include <string>
#include <string_view>

#include "core/failure.h"
#include "core/line_selection.h"
#include "capture/trigger_condition.h"

// The condition, or the usage failure whose German text says what is wrong.
Result<TriggerCondition> ParseTrigger(std::string_view text, const LineSelection& lines);
