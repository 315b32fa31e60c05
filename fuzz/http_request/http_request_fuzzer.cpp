// libFuzzer target for the positioning service's HTTP request parser. Any bytes must parse into
// requests or be refused with 400, 413 or 415 and a message, never crash or read out of bounds;
// the first byte picks the size of the pieces the rest arrives in, and the outcome must not
// depend on it (the same requests, or the same refusal, as when everything arrives at once).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "arplatform/localization/http_request_parser.h"

using namespace arplatform::localization;

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

// Every request the bytes hold, then "!STATUS" for a refusal; pieces of `piece` bytes.
std::vector<std::string> Parse(const uint8_t* data, size_t size, size_t piece) {
  HttpParserLimits limits;
  limits.maxHeadBytes = 512;
  limits.maxHeaders = 8;
  limits.maxBodyBytes = 256;
  HttpRequestParser parser(limits);
  std::vector<std::string> out;
  size_t at = 0;
  while (at < size) {
    size_t n = std::min(piece, size - at);
    size_t used = parser.Feed(reinterpret_cast<const char*>(data) + at, n);
    Check(used <= n, "used more than it was given");
    at += used;
    auto state = parser.state();
    if (state == HttpRequestParser::State::Failed) {
      Check(parser.errorStatus() == 400 || parser.errorStatus() == 413 || parser.errorStatus() == 415, "status");
      Check(!parser.error().empty(), "a refusal without a message");
      out.push_back("!" + std::to_string(parser.errorStatus()));
      return out;
    }
    if (state == HttpRequestParser::State::Done) {
      const HttpRequest& r = parser.request();
      Check(r.body.size() == r.contentLength && r.contentLength <= limits.maxBodyBytes, "body length");
      Check(!r.method.empty() && r.path.size() <= r.target.size() && r.path[0] == '/', "request line");
      out.push_back(r.method + " " + r.target + " " + std::to_string(r.headers.size()) + " " + r.body +
                    (r.keepAlive ? " k" : " c"));
      parser.Reset();
    } else if (used == 0) {
      Check(state == HttpRequestParser::State::Body || state == HttpRequestParser::State::Head, "stalled");
      Check(n == 0, "took nothing while not done");
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 17;
  auto whole = Parse(data + 1, size - 1, size);
  auto pieces = Parse(data + 1, size - 1, piece);
  Check(whole == pieces, "the outcome depends on how the bytes arrive");
  return 0;
}
