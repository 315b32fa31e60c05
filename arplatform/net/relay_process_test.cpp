// Separate processes on 127.0.0.1: a relay process, a scripted peer process and a device in the
// test process.
#include <gtest/gtest.h>
#include <signal.h>

#include "arplatform/net/networking_service.h"
#include "arplatform/net/test_support.h"
#include "arplatform/net/text_util.h"

using namespace arplatform::net;
using arplatform::net::testing::ChildProcess;
using arplatform::net::testing::PumpUntil;
using arplatform::net::testing::TempDir;

namespace {

// Launches the command-line tool as a relay and blocks until it reports its bound port, so callers
// can connect as soon as this returns. Passing port 0 asks for a free one. If the line never
// comes, `bound` is 0 and the process is still returned, so callers must check `bound`.
std::unique_ptr<ChildProcess> StartRelay(const std::string& db, uint16_t port, uint16_t& bound) {
  auto relay = std::make_unique<ChildProcess>(std::vector<std::string>{TORV_NET_TOOL, "relay", "--bind", "127.0.0.1",
                                                                       "--port", std::to_string(port), "--db", db});
  const std::string line = relay->WaitForLine("[info] Relay: listening on 127.0.0.1:");
  const std::string prefix = "[info] Relay: listening on 127.0.0.1:";
  bound = line.empty() ? 0 : static_cast<uint16_t>(std::stoi(line.substr(prefix.size())));
  return relay;
}

// The value of `key=` in a line such as "connected self=ID host=ID is_host=1".
std::string Field(const std::string& line, const std::string& key) {
  const size_t at = line.find(key + "=");
  if (at == std::string::npos) return "";
  const size_t start = at + key.size() + 1;
  // When the field is the last on the line, find gives npos and the length stays huge, which
  // substr cuts at the end. For "connected self=ID host=ID is_host=1" and "self": at is 10, start
  // 15, the next space 17, so two characters are taken.
  return line.substr(start, line.find(' ', start) - start);
}

}  // namespace

TEST(RelayProcesses, JoinAndValuesAcrossProcessesSurviveARelayCrash) {
  TempDir dir;
  const std::string db = dir.File("relay.sqlite3");
  uint16_t port = 0;
  auto relay = StartRelay(db, 0, port);
  ASSERT_NE(port, 0) << "relay did not start";

  ChildProcess peer(
      {TORV_NET_TOOL, "peer", "--relay", "127.0.0.1:" + std::to_string(port), "--link-timeout-ms", "1000"});
  ASSERT_FALSE(peer.WaitForLine("ready").empty());
  peer.WriteLine("join XYZ");
  const std::string connected = peer.WaitForLine("connected ");
  ASSERT_EQ(Field(connected, "is_host"), "1") << connected;
  const std::string peerId = Field(connected, "self");

  RelayClientOptions options;
  options.port = port;
  options.linkTimeoutMs = 1000;
  NetworkingService device(options);
  auto session = device.Create();
  std::vector<std::string> seen;
  int disconnected = 0;
  // Declared after `seen` and `disconnected`, which its handlers capture by reference, so it is
  // destroyed before them.
  engine::SubscriptionSet subs;
  subs.Add(session->PersistentKeyValueUpdated().Subscribe(
      [&](const KeyValueUpdatedArgs& u) { seen.push_back("kv " + u.key + " " + ToHex(u.value)); }));
  subs.Add(session->PeerDataReceived().Subscribe([&](const PeerDataReceivedArgs& m) {
    seen.push_back("data " + m.peer.Identifier.ToString() + " " + std::string(m.data.begin(), m.data.end()));
  }));
  subs.Add(session->Disconnected().Subscribe([&] { ++disconnected; }));
  session->Join("XYZ");
  ASSERT_TRUE(PumpUntil({&device}, [&] { return session->IsConnected(); }));
  EXPECT_EQ(session->Host().Identifier.ToString(), peerId);
  EXPECT_EQ(peer.WaitForLine("peer_added "), "peer_added " + session->Self().Identifier.ToString());

  const std::string redHex =
      "3f800000"
      "00000000"
      "00000000"
      "3f800000";
  peer.WriteLine("store Color " + redHex);
  // The broadcast goes out only after the store is acknowledged. The order expected in `seen`,
  // value first and then data, depends on this wait.
  ASSERT_EQ(peer.WaitForLine("kv "), "kv Color " + redHex) << "the writer's acknowledgement";
  peer.WriteLine("broadcast 4 ReliableOrdered " + ToHex(std::vector<uint8_t>{'h', 'i'}));
  ASSERT_TRUE(PumpUntil({&device}, [&] { return seen.size() == 2; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"kv Color " + redHex, "data " + peerId + " hi"}));

  // A crash right after the acknowledgement: both sides notice the lost relay.
  relay->Signal(SIGKILL);
  // The killed process must be gone before its successor binds the same port and opens the same
  // database.
  relay->Wait();
  // A killed relay sends no goodbye, so each side learns of the loss only through its 1000 ms link
  // timeout. The 8000 ms wait leaves room for a slow machine.
  ASSERT_TRUE(PumpUntil(
      {&device}, [&] { return disconnected == 1; }, std::chrono::milliseconds(8000)));
  ASSERT_FALSE(peer.WaitForLine("disconnected", std::chrono::milliseconds(8000)).empty());

  uint16_t again = 0;
  // Both clients were given the port number before the crash, so the new relay must bind exactly
  // that one to be found again.
  relay = StartRelay(db, port, again);
  ASSERT_EQ(again, port);
  peer.WriteLine("join XYZ");
  EXPECT_EQ(Field(peer.WaitForLine("connected "), "is_host"), "1");
  EXPECT_EQ(peer.WaitForLine("kv "), "kv Color " + redHex) << "the stored value outlived the crash";
  // Cleared before joining, so that the one entry awaited below can only be the value the relay
  // replays from disk.
  seen.clear();
  session->Join("XYZ");
  ASSERT_TRUE(PumpUntil({&device}, [&] { return seen.size() == 1; }));
  EXPECT_EQ(seen[0], "kv Color " + redHex);

  peer.WriteLine("quit");
  EXPECT_EQ(peer.Wait(), 0);
  relay->Signal(SIGTERM);
  EXPECT_EQ(relay->Wait(), 0);
  EXPECT_FALSE(relay->WaitForLine("[info] Relay: stopped").empty());
}
