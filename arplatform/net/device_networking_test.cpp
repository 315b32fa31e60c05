/*
 * Checks that a device reports connecting from Join until the relay answers or the attempt fails,
 * by running application frames against the fixture's relay. Both cases share that relay, so the
 * one that stops it has to come last.
 */
#include "arplatform/net/device_networking.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "arplatform/net/relay_fixture.h"
#include "engine/scene/application.h"

namespace {

using arplatform::net::DeviceNetworking;

class DeviceNetworkingRelay : public arplatform::net::testing::RelayFixture {
 protected:
  void SetUp() override { Start({}); }

  // Frames the device until `done`, 1 ms apart, for at most `seconds`.
  static bool FrameUntil(engine::Application& app, const std::function<bool()>& done, double seconds = 5.0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < until) {
      app.Frame(1.0f / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asks once more, so a condition met by the last frame counts even if the time ran out with
    // it.
    return done();
  }
};

TEST_F(DeviceNetworkingRelay, ConnectingLastsUntilTheJoinIsAnsweredOrFails) {
  struct Case {
    const char* what;
    bool reachable;
  } cases[] = {{"a running relay", true}, {"a relay that is not there", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::Application app(engine::ApplicationSettings{});
    auto& networking = app.Service<DeviceNetworking>();
    auto options = Client();
    if (!c.reachable) {
      relay->Stop();
      // The attempt ends after 300 ms, or 550 ms with the transport's own margin, well inside the
      // 5 seconds FrameUntil allows.
      options.connectTimeoutMs = 300;
    }
    networking.UseRelay(options);
    auto session = networking.service().Create();
    EXPECT_FALSE(networking.ConnectingToRelay());
    session->Join("ROOM");
    EXPECT_TRUE(networking.ConnectingToRelay());
    ASSERT_TRUE(FrameUntil(app, [&] { return !networking.ConnectingToRelay(); }));
    EXPECT_EQ(session->IsConnected(), c.reachable);
  }
}

}  // namespace
