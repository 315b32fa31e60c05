/*
 * Checks the printed format against fixed times, and the level filter by printing to a temporary
 * file and reading it back.
 */
#include "engine/core/log_printer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace engine;

TEST(LogPrinter, StampsEachLineInUtcWithItsLevel) {
  // 2027-01-04T23:59:12.045 UTC.
  const auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(1799107152045LL));
  EXPECT_EQ(LogPrinter::Format(when, LogType::Warning, "Relay: refused"),
            "2027-01-04T23:59:12.045Z [warning] Relay: refused");
  EXPECT_EQ(LogPrinter::Format(std::chrono::system_clock::time_point{}, LogType::Log, "x"),
            "1970-01-01T00:00:00.000Z [info] x");
}

TEST(LogPrinter, LeavesOutLinesBelowItsLevel) {
  struct Case {
    const char* level;
    std::string printed;  // of an info, a warning, an error and an exception line, in that order
  };
  const Case cases[] = {{"info", "iwex"}, {"warning", "wex"}, {"error", "ex"}};
  for (const auto& c : cases) {
    LogType minimum;
    // ASSERT rather than EXPECT: minimum is uninitialised, and a failed parse would leave it so
    // for the printer.
    ASSERT_TRUE(ParseLogLevel(c.level, minimum));
    std::FILE* out = std::tmpfile();
    LogPrinter printer(minimum, out);
    printer.Print(LogType::Log, "i");
    printer.Print(LogType::Warning, "w");
    printer.Print(LogType::Error, "e");
    printer.Print(LogType::Exception, "x");
    // The file position is at the end of the last write, so go back before reading.
    std::rewind(out);
    std::string printed;
    // In a line ending "[info] i" the character just after the first "] " is the message, so the
    // collected letters show which lines passed and in what order.
    char line[256];
    while (std::fgets(line, sizeof line, out)) printed += std::string(line).substr(std::string(line).find("] ") + 2, 1);
    std::fclose(out);
    EXPECT_EQ(printed, c.printed) << c.level;
  }
  LogType minimum = LogType::Log;
  EXPECT_FALSE(ParseLogLevel("debug", minimum));
  EXPECT_FALSE(ParseLogLevel("INFO", minimum));
}
