// A hostile submission that sleeps through every case and ignores SIGTERM,
// so that each run costs the whole time limit and the grace after it: a
// set of 55 cases at -t 1 would hold the checker for over a minute.
#include <unistd.h>

#include <csignal>

int main() {
  std::signal(SIGTERM, SIG_IGN);
  for (;;) pause();
}
