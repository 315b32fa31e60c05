// Talking to a positioning service: the endpoint text a scene sets ("http://HOST[:PORT]"), and
// one localize request over HTTP with a time limit on the whole exchange.
//
// VpsHttpCall runs on a worker thread; Cancel (from any thread) ends a request underway at once.
//
//   VpsEndpoint endpoint;
//   std::string error;
//   if (!ParseVpsEndpoint("http://127.0.0.1:7780", endpoint, error)) ...;
//   VpsHttpCall call;
//   VpsCallResult result = call.Localize(endpoint, EncodeLocalizeRequest(request), 10.0);
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "arplatform/localization/vps_protocol.h"
#include "arplatform/localization/vps_service.h"

namespace httplib {
class Client;
}

namespace arplatform::localization {

struct VpsEndpoint {
  std::string host;
  uint16_t port = 80;
  std::string Text() const;  // "http://host:port"
};

// Accepts "http://HOST" and "http://HOST:PORT" with an optional trailing "/"; anything else
// (another scheme, a path, a bad port, blanks) is refused with a reason.
bool ParseVpsEndpoint(std::string_view text, VpsEndpoint& endpoint, std::string& error);

struct VpsCallResult {
  enum class Kind {
    Answered,     // `response` holds the service's answer (localized or not)
    Refused,      // the service refused the request: `refusal` and `error`
    Unreachable,  // no connection
    TimedOut,     // no full answer within the time limit
    BadReply,     // an answer that is not the protocol's
    Cancelled,
  };
  Kind kind = Kind::Unreachable;
  LocalizeResponse response;
  VpsErrorCode refusal = VpsErrorCode::Internal;
  std::string error;  // in words, for all but Answered
};

// Reads a reply's status and body the same way for HTTP and the embedded service.
VpsCallResult ReadVpsReply(int status, std::string_view body);

class VpsHttpCall {
 public:
  VpsHttpCall();
  ~VpsHttpCall();
  VpsCallResult Localize(const VpsEndpoint& endpoint, const std::string& body, double timeLimitSeconds);
  void Cancel();

 private:
  std::mutex _mutex;
  httplib::Client* _client = nullptr;  // the request underway, for Cancel
  std::atomic<bool> _cancelled = false;
};

}  // namespace arplatform::localization
