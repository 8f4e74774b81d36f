// Fd owns a descriptor: closed once when its last owner goes, never twice,
// and not at all once released.
#include "run/fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

#include "run/spawn.h"

namespace {

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(Fd, ClosesOnceWhenItsLastOwnerGoes) {
  int raw = -1;
  {
    Fd first(dup(0));
    raw = first.get();
    ASSERT_TRUE(is_open(raw));
    Fd second = std::move(first);
    EXPECT_FALSE(first.is_open());
    Fd third;
    third = std::move(second);
    EXPECT_EQ(third.get(), raw);
    EXPECT_TRUE(is_open(raw));
  }
  EXPECT_FALSE(is_open(raw));
  Fd kept(dup(0));
  int released = kept.release();
  kept.reset();
  EXPECT_TRUE(is_open(released));
  close(released);
}

TEST(Fd, PipeEndsAboveTheChildsAndClosedAtExec) {
  int raw[2] = {-1, -1};
  {
    Pipe pipe;
    ASSERT_TRUE(make_high_pipe(pipe));
    raw[0] = pipe.read.get();
    raw[1] = pipe.write.get();
    for (int fd : raw) {
      EXPECT_GE(fd, 10);
      EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    }
  }
  EXPECT_FALSE(is_open(raw[0]));
  EXPECT_FALSE(is_open(raw[1]));
}

}  // namespace
