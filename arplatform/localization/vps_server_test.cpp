/*
 * Drives a VpsServer over real loopback sockets with hand-written bytes, which allows broken, slow
 * and half-sent requests that an HTTP client library would not produce. Started brings up a server
 * without maps on a free port, RawClient sends and collects bytes, and StatusOf reads the status
 * from what came back. The tests cover refusals, slow clients, the cap on body bytes held at once,
 * and stopping. Several use a short read limit so that the server's deadline falls inside the time
 * the client waits.
 */
#include "arplatform/localization/vps_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace arplatform::localization;
using Clock = std::chrono::steady_clock;

namespace {

// A plain TCP client speaking raw bytes, from any loopback address.
class RawClient {
 public:
  explicit RawClient(uint16_t port, const char* from = "127.0.0.1") {
    _fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{}, to{};
    local.sin_family = to.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    to.sin_port = htons(port);
    bind(_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    connected = connect(_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~RawClient() { close(_fd); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // MSG_NOSIGNAL turns a write to a connection the server has closed into an error return; without
  // it SIGPIPE would end the test process. The slow-client test keeps sending after such a close.
  void Send(const std::string& bytes) const { send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

  // What arrives within `seconds`, ending early at a complete answer (head and Content-Length
  // body) or when the server closes.
  std::string Answer(double seconds) {
    // A fixed end time, so an answer that trickles in cannot stretch the wait with each piece.
    auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // _received is kept between calls, so once an answer is complete later calls return it again
    // without waiting.
    while (!Complete()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      pollfd p{_fd, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
      char buffer[4096];
      ssize_t n = recv(_fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      _received.append(buffer, static_cast<size_t>(n));
    }
    return _received;
  }

  bool connected = false;

 private:
  bool Complete() const {
    size_t end = _received.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    // Without the header `at` is npos, the largest size_t, so `at < end` fails and the length is
    // 0; a match inside the body is ignored the same way. The 16 skips "Content-Length: ". With
    // the blank line found at 60 and a length of 15, the answer is complete at 60 + 4 + 15 = 79
    // bytes.
    size_t at = _received.find("Content-Length: ");
    size_t length = at < end ? std::stoul(_received.substr(at + 16)) : 0;
    return _received.size() >= end + 4 + length;
  }

  int _fd = -1;
  std::string _received;
};

// "HTTP/1.1 " is 9 characters, so the status is characters 9 to 11. Gives 0 when nothing usable
// arrived, which matches no expected status.
int StatusOf(const std::string& answer) {
  return answer.rfind("HTTP/1.1 ", 0) == 0 && answer.size() >= 12 ? std::stoi(answer.substr(9, 3)) : 0;
}

std::unique_ptr<VpsServer> Started(VpsServerOptions options = {}) {
  options.bindAddress = "127.0.0.1";
  options.port = 0;
  auto server = std::make_unique<VpsServer>(std::make_shared<VpsService>(), options);
  std::string error;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
  // return the server.
  EXPECT_TRUE(server->Start(error)) << error;
  return server;
}

const std::string kHealth = "GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n";

}  // namespace

TEST(VpsServer, AnswersMalformedLengthsCodedBodiesAndWrongMethodsAtOnce) {
  VpsServerOptions options;
  options.readTimeoutSeconds = 1.0;
  auto server = Started(options);
  struct Case {
    std::string request;
    int status;
    const char* error;
  };
  const std::string post = "POST /v1/localize HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
  // 18446744073709551617 is 2^64 + 1, which would wrap to a length of 1 in a 64-bit parse that
  // ignored overflow. The gzip body is built with an explicit size of 22 because it contains zero
  // bytes, where a plain C string would end.
  const Case cases[] = {
      {post + "Content-Length: -1\r\n\r\n", 400, "\"BadRequest\""},
      {post + "Content-Length: 18446744073709551617\r\n\r\n{}", 400, "\"BadRequest\""},
      {post + "Content-Length: 5\r\n\r\n{}", 408, "\"RequestTimeout\""},  // the body never completes
      // gzip of "{}": the service takes bodies only as they are, so no body can inflate past a limit.
      {post + "Content-Encoding: gzip\r\nContent-Length: 22\r\n\r\n" +
           std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\xae\x05\x00\x43\xbf\xa6\xa3\x02\x00\x00\x00", 22),
       415, "\"UnsupportedEncoding\""},
      {"PATCH /v1/maps HTTP/1.1\r\nHost: x\r\n\r\n", 405, "\"MethodNotAllowed\""},
      {"OPTIONS /v1/localize HTTP/1.1\r\nHost: x\r\n\r\n", 405, "\"MethodNotAllowed\""},
      {"DELETE /v1/nothing HTTP/1.1\r\nHost: x\r\n\r\n", 404, "\"NotFound\""},
      {"GET /v1/health HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400, "Transfer-Encoding"},
  };
  for (const auto& c : cases) {
    // A fresh connection per case keeps one request's leftover bytes from being read as the start
    // of the next.
    RawClient client(server->Port());
    client.Send(c.request);
    // The unfinished body is refused at the read limit, the others at once.
    std::string answer = client.Answer(3.0);
    EXPECT_EQ(StatusOf(answer), c.status) << c.request.substr(0, 60) << "\ngave: " << answer;
    EXPECT_NE(answer.find(c.error), std::string::npos) << answer;
  }
  RawClient keepAlive(server->Port());
  // Two requests in one send, after all the refusals above: the server still serves, and the bytes
  // of the second request do not spoil the first answer, where Answer stops.
  keepAlive.Send(kHealth + kHealth);
  EXPECT_EQ(StatusOf(keepAlive.Answer(3.0)), 200);
}

TEST(VpsServer, SlowClientsNeitherHoldItNorKeepOthersOut) {
  VpsServerOptions options;
  options.readTimeoutSeconds = 1.0;
  options.maxConnectionsPerAddress = 16;
  auto server = Started(options);
  // More slow connections from one address than the server has threads or lets that address open.
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 20; ++i) {
    slow.push_back(std::make_unique<RawClient>(server->Port(), "127.0.0.2"));
    ASSERT_TRUE(slow.back()->connected);
    // The blank line that ends a head is missing, so these requests stay unfinished.
    slow.back()->Send("GET /v1/health HTTP/1.1\r\n");
  }
  RawClient other(server->Port());
  other.Send(kHealth);
  std::string answer = other.Answer(3.0);
  EXPECT_EQ(StatusOf(answer), 200) << answer;
  // The connections past the per-address cap were told so; the rest get the head deadline,
  // however often they send a line.
  int busy = 0, late = 0;
  // The 16 silent connections cost 0.05 s each, about 0.8 s together, which is less than the 1 s
  // head deadline.
  for (auto& s : slow) busy += StatusOf(s->Answer(0.05)) == 503;
  EXPECT_EQ(busy, 4);
  const auto start = Clock::now();
  for (int i = 0; i < 40 && late < 16; ++i) {
    // Recounted every round. A client that got its 408 earlier counts again, since Answer returns
    // the text it kept.
    late = 0;
    for (auto& s : slow) {
      // Lines arrive a few tenths of a second apart, so a deadline that restarted on each line
      // would not expire and `late` would stay at 0.
      s->Send("X-Slow: 1\r\n");
      std::string a = s->Answer(0.005);
      late += StatusOf(a) == 408 && a.find("\"RequestTimeout\"") != std::string::npos;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(late, 16);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(6));
  EXPECT_GE(server->Stats().timedOut, 16u);
}

TEST(VpsServer, BoundsTheBodiesItHoldsAtOnce) {
  VpsServerOptions options;
  // 1048576 bytes: one body of 700000 fits, two need 1400000 and do not.
  options.maxBytesInFlight = 1u << 20;
  auto server = Started(options);
  const std::string head = "POST /v1/localize HTTP/1.1\r\nContent-Length: 700000\r\n\r\n";
  RawClient first(server->Port()), second(server->Port());
  first.Send(head + "{");
  // Waits up to 5 s until the server has counted the first body; otherwise the second request
  // could be admitted ahead of it.
  for (int i = 0; i < 500 && server->Stats().peakBytesInFlight == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The head goes out without a body byte, so the refusal rests on the declared Content-Length
  // alone.
  second.Send(head);
  std::string refused = second.Answer(3.0);
  EXPECT_EQ(StatusOf(refused), 503) << refused;
  EXPECT_NE(refused.find("\"Busy\""), std::string::npos) << refused;
  EXPECT_NE(refused.find("Retry-After: 1"), std::string::npos) << refused;
  // With the "{" sent earlier this makes exactly 700000 bytes.
  first.Send(std::string(699999, ' '));
  EXPECT_EQ(StatusOf(first.Answer(5.0)), 400);  // not JSON, but taken once the first body was answered
  RawClient third(server->Port());
  third.Send(head + std::string(700000, ' '));
  EXPECT_EQ(StatusOf(third.Answer(5.0)), 400);
  EXPECT_LE(server->Stats().peakBytesInFlight, options.maxBytesInFlight);
}

TEST(VpsServer, StopsAtAnyMomentAfterStart) {
  for (int i = 0; i < 200; ++i) {
    VpsServer server(std::make_shared<VpsService>(), {.bindAddress = "127.0.0.1", .port = 0});
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    // Of 200 rounds, 150 stop right after the start, 25 with a whole request just sent (i = 1, 9,
    // ...) and 25 with half a request line (i = 5, 13, ...). The client is still open during Stop,
    // so a Stop that waited for it to finish would hang the test.
    if (i % 4 == 1) {
      RawClient client(server.Port());
      client.Send(i % 8 == 1 ? kHealth : "GET /v1/he");
      server.Stop();
    } else {
      server.Stop();
    }
  }
}
