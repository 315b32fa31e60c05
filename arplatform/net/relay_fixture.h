// A relay on a free loopback port with a database in a temporary folder, for tests; Client()
// gives a device's options for it with short time-outs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "arplatform/net/relay.h"
#include "arplatform/net/test_support.h"

namespace arplatform::net::testing {

class RelayFixture : public ::testing::Test {
 protected:
  // The relay's thread stops before the log capture it writes to goes (members would go the
  // other way round, and a line logged while stopping would land in a destroyed capture).
  ~RelayFixture() override {
    if (relay) relay->Stop();
    relayLog.reset();
    relay.reset();
  }
  // Starts a relay with `options`, bound to 127.0.0.1:`port` (0: a free port).
  void Start(RelayOptions options, uint16_t port = 0) {
    options.bindAddress = "127.0.0.1";
    options.port = port;
    options.databasePath = dir.File("relay.sqlite3");
    if (options.seed == 0) options.seed = 7;
    relay = std::make_unique<Relay>(options);
    relayLog = std::make_unique<LogCapture>(relay->log());
    std::string error;
    ASSERT_TRUE(relay->Start(error)) << error;
  }
  RelayClientOptions Client() const {
    RelayClientOptions o;
    o.port = relay->Port();
    o.connectTimeoutMs = 1000;
    o.linkTimeoutMs = 2000;
    return o;
  }

  TempDir dir;
  std::unique_ptr<Relay> relay;
  std::unique_ptr<LogCapture> relayLog;
};

}  // namespace arplatform::net::testing
