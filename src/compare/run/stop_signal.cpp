#include "run/stop_signal.h"

#include <csignal>

namespace {

volatile sig_atomic_t caught_stop = 0;

}  // namespace

void note_stop(int signal_number) { caught_stop = signal_number; }

int stop_signal() { return caught_stop; }
