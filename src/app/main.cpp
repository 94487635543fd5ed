// Program entry.
#include "program.h"

// The value run_program returns becomes the exit status of the process.
int main(int argc, char** argv) { return run_program(program, argc, argv); }
