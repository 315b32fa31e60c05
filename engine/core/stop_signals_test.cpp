/*
 * Checks the blocking, collecting and restoring of signals by sending real ones to the test's own
 * thread, and checks that Wait can end without one.
 */
#include "engine/core/stop_signals.h"

#include <gtest/gtest.h>
#include <pthread.h>

namespace engine {
namespace {

bool Blocked(int signal) {
  sigset_t mask;
  // With a null new set the call only reads the current mask.
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, signal) == 1;
}

bool Pending(int signal) {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, signal) == 1;
}

TEST(StopSignals, TakesTheSignalItBlockedAndRestoresTheMaskAfterwards) {
  // Were SIGTERM blocked beforehand, the restored mask would still block it and the last check
  // would fail.
  ASSERT_FALSE(Blocked(SIGTERM));
  {
    StopSignals stop;
    EXPECT_TRUE(Blocked(SIGINT));
    EXPECT_TRUE(Blocked(SIGTERM));
    // Blocked, so the signal waits for Wait instead of ending the test program.
    pthread_kill(pthread_self(), SIGTERM);
    EXPECT_TRUE(Pending(SIGTERM));
    EXPECT_EQ(stop.Wait(), SIGTERM);
    EXPECT_FALSE(Pending(SIGTERM));
    pthread_kill(pthread_self(), SIGINT);
    // A `finished` that stays false must not keep the signal from being returned.
    EXPECT_EQ(stop.Wait([] { return false; }), SIGINT);
  }
  EXPECT_FALSE(Blocked(SIGINT));
  EXPECT_FALSE(Blocked(SIGTERM));
}

TEST(StopSignals, EndsWithoutASignalOnceTheServiceHasFinished) {
  StopSignals stop;
  int checks = 0;
  // Two false answers each cost a 200 ms wait, so this takes about 0.4 seconds.
  EXPECT_EQ(stop.Wait([&] { return ++checks == 3; }), 0);
  EXPECT_EQ(checks, 3);
}

}  // namespace
}  // namespace engine
