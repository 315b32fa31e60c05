/*
 * Tests the window's entry point from both sides. The refusal cases call RunWindow in this process
 * with a factory that fails the test if it is used, and look for the reason in captured standard
 * error. The successful run starts a separate program under a virtual X server and is judged by
 * its exit code alone. Screen-size parsing is checked directly, from a table.
 */
#include "app/window/desktop_window.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "engine/scene/application.h"

using namespace torv;

namespace {

// std::system returns a wait status, not an exit code, so it is decoded here. A command killed by
// a signal gives -1, which matches neither the 0 nor the 1 that the tests expect.
int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveXvfb() { return Shell("command -v xvfb-run > /dev/null 2>&1") == 0; }

// xvfb-run looking for a free display from a number of this process's own: runs started at once
// by parallel tests would otherwise all take :99, and the first to finish closes it under the rest.
std::string XvfbRun() { return "xvfb-run -a -n " + std::to_string(::getpid() % 800 + 100) + " "; }

DeviceFactory NeverCalled() {
  // ADD_FAILURE records the failure without leaving the function, so the lambda still has to
  // return something.
  return [](int) -> std::unique_ptr<engine::Application> {
    ADD_FAILURE() << "no device should be made";
    return nullptr;
  };
}

}  // namespace

TEST(RunWindow, NoDisplayIsAClearErrorAndANonZeroExit) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // A preset driver such as SDL's dummy one could otherwise stand in for a display. The variables
  // stay unset for the rest of this process.
  unsetenv("SDL_VIDEODRIVER");
  ::testing::internal::CaptureStderr();
  int code = RunWindow({.frames = 1}, NeverCalled());
  std::string error = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_NE(error.find("No display is reachable"), std::string::npos) << error;
}

TEST(RunWindow, BadOptionsAreRefusedBeforeAnythingOpens) {
  struct Case {
    WindowOptions options;
    const char* mentions;
  };
  // Each row sets one field and leaves the others at their defaults, so the refusal has to name
  // that field and its value.
  const Case cases[] = {
      {{.devices = 0}, "device count 0"}, {{.devices = 9}, "device count 9"}, {{.frames = -3}, "frame count -3"}};
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunWindow(c.options, NeverCalled()), 1);
    std::string error = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
  }
}

TEST(RunWindow, ParsesScreenSizes) {
  struct Case {
    const char* text;
    bool ok;
    int w, h;
  };
  // Well-formed text can still be refused: 10x20 and 99999x100 fail on their size, 1080x1920px on
  // its trailing letters.
  const Case cases[] = {{"1080x1920", true, 1080, 1920}, {"720X1280", true, 720, 1280}, {"1080", false, 0, 0},
                        {"x1920", false, 0, 0},          {"10x20", false, 0, 0},        {"1080x1920px", false, 0, 0},
                        {"-5x100", false, 0, 0},         {"99999x100", false, 0, 0}};
  for (const Case& c : cases) {
    int w = 0, h = 0;
    std::string error;
    EXPECT_EQ(ParseScreenSize(c.text, w, h, error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(w, c.w);
      EXPECT_EQ(h, c.h);
    } else {
      EXPECT_NE(error.find(c.text), std::string::npos) << error;
    }
  }
}

// Two devices under a virtual X server run the requested frames and exit cleanly.
TEST(RunWindow, RunsTheRequestedFramesUnderXvfbAndExitsZero) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  const std::string smoke = TORV_WINDOW_SMOKE;
  EXPECT_EQ(Shell(XvfbRun() + smoke + " --frames 20 --devices 2 --screen 270x480"), 0);
  EXPECT_EQ(Shell(XvfbRun() + smoke + " --frames 5 --devices 0 2> /dev/null"), 1);
}
