/*
 * Drives the limiter with invented time points instead of waiting, and checks the captured lines
 * for one flooded kind beside a quiet one.
 */
#include "arplatform/net/log_limiter.h"

#include <gtest/gtest.h>

#include "arplatform/net/test_support.h"

using namespace arplatform::net;
using arplatform::net::testing::LogCapture;
using std::chrono::milliseconds;

TEST(LogLimiter, AFloodCostsAFewLinesAndOneCountOfTheRest) {
  engine::Log log;
  LogCapture lines(log);
  LogLimiter limiter(log, {.linesPerKind = 3, .window = milliseconds(1000)});
  const auto t0 = LogLimiter::Clock::time_point{} + std::chrono::hours(1);
  for (int i = 0; i < 5000; ++i)
    limiter.Write(engine::LogType::Warning, "refused (malformed frame)", "refused frame " + std::to_string(i),
                  t0 + milliseconds(i));
  // Another kind has lines of its own.
  limiter.Write(engine::LogType::Log, "connection opened", "connection 7", t0 + milliseconds(10));
  // The fifth window began at 4000 ms, so at 4999 it is 999 ms old and its 997 left-out lines are
  // not yet reported. The four earlier summaries were written by the first line of each following
  // window.
  limiter.Flush(t0 + milliseconds(4999));
  EXPECT_EQ(lines.Lines().size(), 3u * 5 + 1 + 4) << "3 per window over 5 windows, 1 other, 4 summaries so far";
  limiter.Flush(t0 + milliseconds(6000));
  const auto all = lines.Lines();
  EXPECT_EQ(all.front(), "refused frame 0");
  EXPECT_EQ(lines.Count("997 more lines like \"refused (malformed frame)\" were left out in 1.0 s"), 5u);
  // Frames 1000 to 1002 fill the second window's allowance of 3.
  EXPECT_TRUE(lines.Contains("refused frame 1000"));
  EXPECT_FALSE(lines.Contains("refused frame 1003"));
  // After the flood a kind writes again at once.
  limiter.Write(engine::LogType::Warning, "refused (malformed frame)", "late one", t0 + milliseconds(9000));
  EXPECT_EQ(lines.Lines().back(), "late one");
}
