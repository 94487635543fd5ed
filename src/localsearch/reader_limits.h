// How far the largest variable of an instance may lie above the number of
// its literals: the reader's arrays grow with the largest variable, not with
// the variables used.
#pragma once

inline constexpr long long default_max_unused_variables = 1 << 19;
