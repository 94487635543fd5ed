// Running out of memory: the one error line, a reserve that is given back
// when memory runs out so that the final report can still be written, and
// the last resort for an allocation failure that no component caught.
#pragma once

// Prints "c error: out of memory" and ends the process with status 255.
[[noreturn]] void exit_out_of_memory();

// Sets the reserve aside and installs the last resort: an uncaught
// allocation failure prints "c error: out of memory" and then, when a
// feasible solution is known, the final report of that solution (status 10
// or 30); otherwise the process ends with status 255.
void install_memory_guard();

// Gives the reserve back to the allocator; later calls do nothing.
void release_memory_reserve();
