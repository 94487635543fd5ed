// What sets one program of the tree apart from the others. Each program
// links one definition of each.
#pragma once

// Shown in the banner line: "c this is <program_name> solver".
extern const char* const program_name;

// Zero in every shipped program. Test builds set it to run the improvement
// block every that many steps instead of every stall_limit / 2 steps.
extern const unsigned test_improvement_period;

// Zero in every shipped program. Test builds set it to end the run (with the
// final report) after exactly that many flips, so that two builds can be
// compared flip for flip.
extern const unsigned long long test_step_limit;
