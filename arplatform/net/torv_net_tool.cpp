// Command-line driver of the networking layer, used by the cross-process tests and by hand:
//   torv_net_tool relay [--bind ADDR] [--port P] [--db FILE]
//   torv_net_tool peer --relay HOST:PORT [--connect-timeout-ms N] [--link-timeout-ms N]
// A peer reads commands from standard input, one per line:
//   join TEXT | leave | release | store KEY HEX | broadcast TAG CHANNEL HEX | quit
// and prints what its session reports, one event per line:
//   ready | connected self=ID host=ID is_host=0|1 | peer_added ID | peer_removed ID
//   data SENDER TAG CHANNEL HEX | kv KEY HEX | disconnected | connection_failed CODE
//   deinitialized | log LEVEL TEXT
#include <poll.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "arplatform/net/networking_service.h"
#include "arplatform/net/relay.h"
#include "arplatform/net/text_util.h"

using namespace arplatform::net;

namespace {

void Print(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  // Standard output is fully buffered when it is a pipe, so without the flush a process waiting
  // for this event would not see it yet.
  std::fflush(stdout);
}

// Reads two digits per byte, so "0aff" gives 10 and 255. An odd length fails before `out` is
// touched; a pair that does not parse fails with the bytes decoded so far left in it, so callers
// use `out` only on success.
bool FromHex(const std::string& hex, std::vector<uint8_t>& out) {
  // A lone dash stands for no bytes, because fields are split at whitespace and an empty one could
  // not be seen. Hex writes the same dash for output.
  if (hex == "-") {
    out.clear();
    return true;
  }
  if (hex.size() % 2 != 0) return false;
  out.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    unsigned v = 0;
    if (std::sscanf(hex.c_str() + i, "%2x", &v) != 1) return false;
    out.push_back(static_cast<uint8_t>(v));
  }
  return true;
}

std::string Hex(const std::vector<uint8_t>& bytes) { return bytes.empty() ? "-" : ToHex(bytes); }

// One command line; false when the peer should stop.
bool Execute(const std::string& line, NetworkingSession& session) {
  // Fields are taken with >>, so each ends at whitespace: the text of a join cannot contain
  // spaces, and anything after the expected fields is ignored.
  std::istringstream in(line);
  std::string command;
  in >> command;
  if (command == "quit") return false;
  if (command == "join") {
    std::string text;
    in >> text;
    session.Join(text);
  } else if (command == "leave") {
    session.Leave();
  } else if (command == "release") {
    session.Release();
  } else if (command == "store") {
    std::string key, hex;
    std::vector<uint8_t> value;
    in >> key >> hex;
    // Bad input is answered with an "error" line on standard output, among the events, and the
    // peer keeps running.
    if (!FromHex(hex, value)) {
      Print("error bad hex " + hex);
    } else {
      session.StorePersistentKeyValue(key, value);
    }
  } else if (command == "broadcast") {
    uint32_t tag = 0;
    std::string channelName, hex;
    std::vector<uint8_t> payload;
    in >> tag >> channelName >> hex;
    auto channel = ParseChannel(channelName);
    // Both the channel name and the payload are checked before anything is sent; the channel is
    // dereferenced only after this test.
    if (!channel || !FromHex(hex, payload)) {
      Print("error bad broadcast " + line);
    } else {
      session.BroadcastData(tag, payload, *channel);
    }
  } else if (!command.empty()) {
    // A blank line yields an empty command and is skipped silently.
    Print("error unknown command " + command);
  }
  return true;
}

int RunPeer(const RelayClientOptions& options) {
  // The log is declared first so that it is destroyed last, after the service and the
  // subscriptions that use it.
  engine::Log log;
  engine::LogScope scope(log);
  engine::Subscription logLines =
      log.logMessageReceived().Subscribe([](const std::string& m, const std::string&, engine::LogType t) {
        Print(std::string("log ") + engine::LogLevelName(t) + " " + m);
      });
  NetworkingService service(options, &log);
  auto session = service.Create();
  engine::SubscriptionSet subs;
  subs.Add(session->Connected().Subscribe([&](const ConnectedArgs& a) {
    Print("connected self=" + a.self.Identifier.ToString() + " host=" + a.host.Identifier.ToString() +
          " is_host=" + (a.self == a.host ? "1" : "0"));
  }));
  subs.Add(session->PeerAdded().Subscribe([](const Peer& p) { Print("peer_added " + p.Identifier.ToString()); }));
  subs.Add(session->PeerRemoved().Subscribe([](const Peer& p) { Print("peer_removed " + p.Identifier.ToString()); }));
  subs.Add(session->PeerDataReceived().Subscribe([](const PeerDataReceivedArgs& a) {
    Print("data " + a.peer.Identifier.ToString() + " " + std::to_string(a.tag) + " " + ChannelName(a.channel) + " " +
          Hex(a.data));
  }));
  subs.Add(session->PersistentKeyValueUpdated().Subscribe(
      [](const KeyValueUpdatedArgs& a) { Print("kv " + a.key + " " + Hex(a.value)); }));
  subs.Add(session->Disconnected().Subscribe([] { Print("disconnected"); }));
  subs.Add(
      session->ConnectionFailed().Subscribe([](uint32_t code) { Print("connection_failed " + std::to_string(code)); }));
  subs.Add(session->Deinitialized().Subscribe([] { Print("deinitialized"); }));
  // Printed only after all handlers are subscribed, so a controller that waits for this line
  // before sending commands misses none of the resulting events.
  Print("ready");

  std::string buffer;
  bool running = true;
  while (running) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    // Waiting at most 2 ms for input paces the loop: the service is pumped on every pass, whether
    // or not a command came.
    if (poll(&fd, 1, 2) > 0) {
      char chunk[4096];
      const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
      if (n <= 0) break;  // the controlling process went away
      buffer.append(chunk, static_cast<size_t>(n));
      // A read may bring several commands or part of one. Complete lines run in order before the
      // next pump, and an unfinished tail stays in the buffer for the next read. After quit the
      // remaining lines are dropped, though one last pump still runs.
      for (size_t nl; running && (nl = buffer.find('\n')) != std::string::npos;) {
        running = Execute(buffer.substr(0, nl), *session);
        buffer.erase(0, nl + 1);
      }
    }
    service.Pump();
  }
  // The subscriptions are still alive here, so events raised during the shutdown are printed too.
  service.Shutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"TORV networking tool"};
  // Exactly one subcommand is required, so once the relay case below has returned, the peer
  // command must have been given.
  app.require_subcommand(1);

  RelayOptions relay;
  auto* relayCommand = app.add_subcommand("relay", "run a relay server until SIGINT or SIGTERM");
  relayCommand->add_option("--bind", relay.bindAddress, "IPv4 address to listen on");
  relayCommand->add_option("--port", relay.port, "UDP port (0: any free port)");
  relayCommand->add_option("--db", relay.databasePath, "SQLite file of the key-value stores");

  RelayClientOptions client;
  std::string address;
  auto* peerCommand = app.add_subcommand("peer", "join sessions through a relay, driven by standard input");
  peerCommand->add_option("--relay", address, "HOST:PORT of the relay")->required();
  peerCommand->add_option("--connect-timeout-ms", client.connectTimeoutMs);
  peerCommand->add_option("--link-timeout-ms", client.linkTimeoutMs);

  // On a parse error or a help request this macro returns from main with CLI11's exit code.
  CLI11_PARSE(app, argc, argv);
  if (relayCommand->parsed()) return RunRelay(relay);
  std::string error;
  // The address is plain text to the option parser; it is split into the client options only here,
  // and a malformed one ends with status 2 and a message on standard error.
  if (!ParseRelayAddress(address, client, error)) {
    std::fprintf(stderr, "torv_net_tool: %s\n", error.c_str());
    return 2;
  }
  return RunPeer(client);
}
