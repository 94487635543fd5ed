// The starts of the programs' error lines (option parser, instance reader,
// memory guard, time limit); quiet mode keeps the comment lines that begin so.
#pragma once

inline constexpr char error_line_start[] = "c error: ";
inline constexpr char bad_file_line_start[] = "c the input filename ";
