// The signal that asked this tool to stop. The handlers that catch it live
// with the run loop (run_program.cpp), which must end its run at once; every
// loop that gives up early asks stop_signal().
#pragma once

// From a signal handler: async-signal-safe.
void note_stop(int signal_number);

// The signal (SIGINT or SIGTERM) that asked this process to stop, or 0.
int stop_signal();
