// The programs' stop requests from SIGINT, SIGTERM, SIGHUP and SIGXCPU, and
// from the wall-clock time limit, whose timer raises a signal with the same
// handler. The handler only records the request in the program's flag; the
// program gives the flag to its run (RunSettings::stop_signal), which polls
// it, also inside SAT calls, and the program prints the final report from
// ordinary code, so the report never interrupts other output.
#pragma once

#include <signal.h>
#include <time.h>

#include <csignal>

#include "stop_state.h"  // max_time_limit

extern volatile std::sig_atomic_t stop_requested;

void SIGINT_exit(int signal_number);

// Installs SIGINT_exit for SIGXCPU, SIGTERM, SIGINT and SIGHUP (it stays
// installed; a SIGHUP that the caller ignores, as nohup does, stays
// ignored) and unblocks these signals, so that a request that the caller
// held back while starting the program is served now.
// The first thing a program does; calling it again changes nothing.
void install_stop_handler();

// The signals that request a stop, the time limit's included: a wait for
// input that may last blocks them and waits with them unblocked.
const sigset_t& stop_signal_set();

// Arms a one-shot timer on `clock` that raises `signal_number` once
// `seconds` (>= 0) have passed from now, or when the clock shows `seconds`
// if `absolute`. Returns false when the system refuses a timer.
bool arm_signal_timer(clockid_t clock, int signal_number, double seconds, bool absolute);

// Requests a stop, exactly as SIGTERM does, once `seconds` (> 0, at most
// max_time_limit) of wall-clock time have passed from now (its signal is
// handled and unblocked here). Returns false when the system refuses a timer.
bool arm_time_limit(double seconds);
