// Quiet mode: standard output without the comment lines.
#pragma once

// Replaces stdout by a stream that passes everything on to file descriptor 1
// except the comment lines ("c ...") that report no error. Every part of the
// program keeps printing through stdout as before, so the mode is decided
// here once. Call before anything is printed. Returns false (and leaves
// stdout as it was) when the stream cannot be made.
bool make_output_quiet();
