// HttpRequestParser: reads HTTP/1.x requests from a connection's bytes as they arrive, strictly
// and within limits, for the positioning service's server. It takes a body only by
// Content-Length (no transfer or content codings), so what it holds is what was sent and never
// more than the limit.
//
//   HttpRequestParser parser({.maxBodyBytes = 4 << 20});
//   size_t used = parser.Feed(bytes, n);      // stops after the head, and after the body
//   if (parser.state() == HttpRequestParser::State::Body) ...   // the head is in: request()
//   if (parser.state() == HttpRequestParser::State::Done) Handle(parser.request());
//   if (parser.state() == HttpRequestParser::State::Failed) Refuse(parser.errorStatus(), parser.error());
//   parser.Reset();                           // the connection's next request
//
// A failure names what was wrong: the status is 400 (malformed: request line, header,
// Content-Length that is not a whole number in range, a Transfer-Encoding), 413 (a body above the
// limit, known from Content-Length before any of it is read) or 415 (a Content-Encoding other
// than identity).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace arplatform::localization {

struct HttpRequest {
  std::string method;                                        // as sent (methods are case-sensitive)
  std::string target;                                        // the request target, query included
  std::string path;                                          // the target up to '?'
  int minorVersion = 1;                                      // HTTP/1.0 or HTTP/1.1
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, values trimmed
  std::string body;
  size_t contentLength = 0;
  bool keepAlive = true;        // HTTP/1.1 unless "Connection: close"; 1.0 only with "keep-alive"
  bool expectContinue = false;  // "Expect: 100-continue"

  // The first header of that (lower-case) name, or empty.
  std::string_view Header(std::string_view name) const;
};

struct HttpParserLimits {
  size_t maxHeadBytes = 16 * 1024;  // request line and headers together
  size_t maxHeaders = 64;
  size_t maxBodyBytes = 4u << 20;
};

class HttpRequestParser {
 public:
  enum class State { Head, Body, Done, Failed };

  explicit HttpRequestParser(HttpParserLimits limits = {}) : _limits(limits) {}

  // Takes bytes of the connection and returns how many it used: it stops when the head is
  // complete (state Body, or Done when there is no body) and when the body is complete (Done);
  // what follows belongs to the next request. Uses nothing in Done or Failed.
  size_t Feed(const char* data, size_t size);

  State state() const { return _state; }
  // True once some byte of this request has arrived (empty lines between requests aside).
  bool started() const { return _started; }
  const HttpRequest& request() const { return _request; }
  HttpRequest& request() { return _request; }
  size_t bodyBytesMissing() const { return _request.contentLength - _request.body.size(); }

  int errorStatus() const { return _errorStatus; }
  const std::string& error() const { return _error; }

  void Reset();

 private:
  void ParseHead();
  bool ParseRequestLine(std::string_view line);
  bool ParseHeader(std::string_view line);
  void Fail(int status, std::string message);

  HttpParserLimits _limits;
  State _state = State::Head;
  bool _started = false;
  std::string _head;  // the head's bytes as they arrive, up to its blank line
  HttpRequest _request;
  int _errorStatus = 0;
  std::string _error;
};

}  // namespace arplatform::localization
