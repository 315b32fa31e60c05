/*
 * Checks that a listener gets the lines in writing order with their level names, and that nested
 * scopes switch and restore the current log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"

using namespace engine;

TEST(Log, ListenersReceiveEveryLevelWithItsName) {
  Log log;
  std::vector<std::string> got;
  auto sub = log.logMessageReceived().Subscribe(
      [&](const std::string& m, const std::string&, LogType t) { got.push_back(std::string(LogLevelName(t)) + ":" + m); });
  log.Info("a");
  log.Warning("b");
  log.Error("c");
  log.Exception("d");
  log.Assertion("e");
  EXPECT_EQ(got, (std::vector<std::string>{"info:a", "warning:b", "error:c", "exception:d", "assertion:e"}));
}

TEST(Log, CurrentFollowsNestedScopes) {
  Log outer, inner;
  // Taken before any scope opens, so that the last check can prove the very same fallback object
  // is current again.
  Log& fallback = Log::Current();
  {
    LogScope a(outer);
    EXPECT_EQ(&Log::Current(), &outer);
    {
      LogScope b(inner);
      EXPECT_EQ(&Log::Current(), &inner);
    }
    EXPECT_EQ(&Log::Current(), &outer);
  }
  EXPECT_EQ(&Log::Current(), &fallback);
}
