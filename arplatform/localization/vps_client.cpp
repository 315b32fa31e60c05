/*
 * Turns endpoint text into a host and port, sends one localize request there over HTTP, and sorts
 * what comes back into the kinds of VpsCallResult. A call registers its stack-held client under
 * the mutex, posts, unregisters it, and only then judges cancellation, transport errors, lateness
 * and finally the reply itself. The mutex guards the client pointer that Cancel uses from another
 * thread, while the cancelled flag is atomic. Nothing here resets that flag, so a cancelled
 * VpsHttpCall answers Cancelled to later calls too.
 */
#include "arplatform/localization/vps_client.h"

#include <chrono>
#include <cmath>

#include <fmt/format.h>
#include <httplib.h>

namespace arplatform::localization {

std::string VpsEndpoint::Text() const { return fmt::format("http://{}:{}", host, port); }

// Fills `endpoint` only on success; after a refusal it keeps its old value and `error` holds the
// reason.
bool ParseVpsEndpoint(std::string_view text, VpsEndpoint& endpoint, std::string& error) {
  auto fail = [&](const std::string& why) {
    error = fmt::format("the endpoint \"{}\" {}", text, why);
    return false;
  };
  constexpr std::string_view scheme = "http://";
  if (text.substr(0, scheme.size()) != scheme) return fail("does not start with http://");
  std::string_view rest = text.substr(scheme.size());
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.find('/') != std::string_view::npos) return fail("has a path; give only http://HOST[:PORT]");
  std::string_view host = rest, port;
  if (auto colon = rest.rfind(':'); colon != std::string_view::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  if (host.empty()) return fail("names no host");
  // The split is at the last colon, so "a:b:80" leaves "a:b" as the host, and its colon is refused
  // here.
  for (char c : host)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
      return fail("has a character that cannot be in a host name");
  VpsEndpoint out;
  out.host = std::string(host);
  if (!port.empty() || rest.find(':') != std::string_view::npos) {
    // At most five digits reach std::stoi, so the value is at most 99999 and cannot overflow an
    // int.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
      return fail("has a port that is not a number");
    int p = std::stoi(std::string(port));
    if (p < 1 || p > 65535) return fail("has a port outside 1..65535");
    out.port = static_cast<uint16_t>(p);
  }
  endpoint = out;
  return true;
}

// Any status but 200 is Refused. If its body cannot be decoded, `refusal` keeps its default,
// Internal.
VpsCallResult ReadVpsReply(int status, std::string_view body) {
  VpsCallResult result;
  if (status != 200) {
    result.kind = VpsCallResult::Kind::Refused;
    if (auto reply = DecodeErrorReply(body)) {
      result.refusal = reply->code;
      result.error = fmt::format("{}: {}", VpsErrorName(reply->code), reply->message);
    } else {
      result.error = fmt::format("HTTP status {} without the service's refusal", status);
    }
    return result;
  }
  try {
    result.response = DecodeLocalizeResponse(body);
    result.kind = VpsCallResult::Kind::Answered;
  } catch (const VpsProtocolError& e) {
    result.kind = VpsCallResult::Kind::BadReply;
    result.error = std::string("the reply is not the service's: ") + e.what();
  }
  return result;
}

VpsHttpCall::VpsHttpCall() = default;
VpsHttpCall::~VpsHttpCall() = default;

void VpsHttpCall::Cancel() {
  // The flag is set before the lock is taken, so a concurrent Localize either sees it before
  // registering its client or has already registered one for stop() to act on.
  _cancelled = true;
  std::lock_guard lock(_mutex);
  if (_client) _client->stop();
}

VpsCallResult VpsHttpCall::Localize(const VpsEndpoint& endpoint, const std::string& body, double timeLimitSeconds) {
  VpsCallResult result;
  // Written as a negated comparison so that NaN also falls back to one millisecond, as zero,
  // negative and infinite limits do.
  if (!(timeLimitSeconds > 0) || !std::isfinite(timeLimitSeconds)) timeLimitSeconds = 0.001;
  httplib::Client client(endpoint.host, endpoint.port);
  auto limit = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::duration<double>(timeLimitSeconds));
  // Whole seconds and the remainder are passed apart: 2.5 s becomes 2 and 500000.
  time_t sec = static_cast<time_t>(limit.count() / 1000000);
  time_t usec = static_cast<time_t>(limit.count() % 1000000);
  client.set_connection_timeout(sec, usec);
  client.set_read_timeout(sec, usec);
  client.set_write_timeout(sec, usec);
  client.set_keep_alive(false);
  {
    std::lock_guard lock(_mutex);
    if (_cancelled) {
      result.kind = VpsCallResult::Kind::Cancelled;
      result.error = "cancelled";
      return result;
    }
    _client = &client;
  }
  auto start = std::chrono::steady_clock::now();
  auto answer = client.Post("/v1/localize", body, "application/json");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  {
    std::lock_guard lock(_mutex);
    // Must happen before `client` goes out of scope, or Cancel could call stop() on a destroyed
    // object.
    _client = nullptr;
  }
  // Checked before the answer, so a cancelled call reports Cancelled even if a reply arrived.
  if (_cancelled) {
    result.kind = VpsCallResult::Kind::Cancelled;
    result.error = "cancelled";
    return result;
  }
  if (!answer) {
    auto error = answer.error();
    // Elapsed time decides for errors other than a connection timeout: with a 10 s limit, a
    // failure at 9.6 s is TimedOut, one at 0.1 s Unreachable.
    bool late = seconds >= timeLimitSeconds * 0.95 || error == httplib::Error::ConnectionTimeout;
    result.kind = late ? VpsCallResult::Kind::TimedOut : VpsCallResult::Kind::Unreachable;
    result.error = late ? fmt::format("no answer from {} within the request time limit of {} s", endpoint.Text(),
                                      timeLimitSeconds)
                        : fmt::format("{} cannot be reached ({})", endpoint.Text(), httplib::to_string(error));
    return result;
  }
  // The client's timeouts bound single waits, not their sum, so a slow exchange can complete late;
  // its answer is then dropped.
  if (seconds > timeLimitSeconds) {
    result.kind = VpsCallResult::Kind::TimedOut;
    result.error = fmt::format("{} answered after {:.2f} s, beyond the request time limit of {} s", endpoint.Text(),
                               seconds, timeLimitSeconds);
    return result;
  }
  return ReadVpsReply(answer->status, answer->body);
}

}  // namespace arplatform::localization
