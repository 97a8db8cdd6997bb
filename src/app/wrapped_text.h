#pragma once
// Text set in lines for the terminal, as the help sets the rows of its tables.
#include <cstddef>
#include <string>
#include <string_view>

// The widest line of the help.
constexpr size_t kHelpWidth = 78;

// `text` in lines of at most kHelpWidth columns, the first after `first` (padded to `indent`
// columns, or one blank after it where it is as wide), the others after `indent` blanks. Words are
// split at blanks only; a UTF-8 character takes one column.
std::string Wrapped(std::string first, size_t indent, std::string_view text);
