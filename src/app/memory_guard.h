// Running out of memory: the one error line, a reserve that is given back
// when memory runs out so that the final report can still be written, and
// the last resort for an allocation failure that no component caught.
#pragma once

// The line of a run that memory ran out for.
inline constexpr char out_of_memory_line[] = "c error: out of memory\n";

// Sets the reserve aside and installs the last resort: an allocation
// failure that nothing caught (a run catches its own and returns its best
// solution) prints "c error: out of memory" and "s UNKNOWN" and ends the
// process with status 40.
void install_memory_guard();

// Gives the reserve back to the allocator; later calls do nothing.
void release_memory_reserve();
