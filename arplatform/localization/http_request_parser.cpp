/*
 * Turns the bytes of a connection into one HTTP request at a time. Feed gathers the head until its
 * blank line, has it parsed in one go, then returns before touching the body so the caller can act
 * on the headers first; later calls fill the body up to the declared length. Parsing writes
 * straight into the request, and the first failure moves the parser to a state where it takes no
 * more bytes until Reset. A request is therefore complete only in state Done.
 */
#include "arplatform/localization/http_request_parser.h"

#include <algorithm>

#include "arplatform/net/text_util.h"

namespace arplatform::localization {

namespace {

bool IsTokenChar(char c) {
  static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         kExtra.find(c) != std::string_view::npos;
}

bool IsToken(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), IsTokenChar); }

// Changes ASCII letters only, whatever the locale, so header names compare the same everywhere.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Calls `each` with every trimmed, lower-case element of a comma-separated header value.
template <typename F>
void ForEachListElement(std::string_view value, F each) {
  // Empty elements are skipped: "identity, br" gives "identity" and "br", and "a,,b" gives "a" and
  // "b".
  while (!value.empty()) {
    size_t comma = value.find(',');
    std::string_view element = Trim(value.substr(0, comma));
    if (!element.empty()) each(Lower(element));
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
}

std::string Quoted(std::string_view text) { return net::Printable(text, 40); }

}  // namespace

// The view points into this request's strings and ends with them, for instance at the parser's
// Reset. A header sent with an empty value looks the same as an absent one.
std::string_view HttpRequest::Header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (n == name) return v;
  return {};
}

void HttpRequestParser::Reset() {
  _state = State::Head;
  _started = false;
  _head.clear();
  _request = {};
  _errorStatus = 0;
  _error.clear();
}

void HttpRequestParser::Fail(int status, std::string message) {
  // The first failure stands; a later one cannot replace its status or text.
  if (_state == State::Failed) return;
  _state = State::Failed;
  _errorStatus = status;
  _error = std::move(message);
}

size_t HttpRequestParser::Feed(const char* data, size_t size) {
  size_t used = 0;
  if (_state == State::Head) {
    // Empty lines before a request line are allowed (some clients end a body with one).
    while (_head.empty() && used < size && (data[used] == '\r' || data[used] == '\n')) ++used;
    if (used == size) return used;
    _started = true;
    // The blank line may be split between two calls, as "\r\n\r" and "\n". Newlines from earlier
    // calls were already tested, so the scan restarts near the old end instead of rereading the
    // whole head for each new byte.
    const size_t searchFrom = _head.size() < 3 ? 0 : _head.size() - 3;
    // The head, its blank line included, fits in maxHeadBytes.
    const size_t take = std::min(size - used, _limits.maxHeadBytes - _head.size());
    _head.append(data + used, take);
    size_t end = std::string::npos;
    for (size_t i = searchFrom; i < _head.size() && end == std::string::npos; ++i) {
      if (_head[i] != '\n') continue;
      if (i >= 1 && _head[i - 1] == '\n')
        end = i + 1;
      else if (i >= 2 && _head[i - 1] == '\r' && _head[i - 2] == '\n')
        end = i + 1;
    }
    if (end == std::string::npos) {
      if (_head.size() >= _limits.maxHeadBytes)
        Fail(400, "the request head is larger than " + std::to_string(_limits.maxHeadBytes) + " bytes");
      return used + take;
    }
    // Bytes after the blank line go back to the caller. If 50 were taken and the head ends 7
    // before the end of the buffer, 43 count as used. The end always lies within the newly added
    // bytes, so the subtraction cannot wrap.
    used += take - (_head.size() - end);
    _head.resize(end);
    ParseHead();
    if (_state != State::Failed) _state = _request.contentLength > 0 ? State::Body : State::Done;
    return used;
  }
  if (_state == State::Body) {
    size_t take = std::min(size, bodyBytesMissing());
    _request.body.append(data, take);
    if (bodyBytesMissing() == 0) _state = State::Done;
    return take;
  }
  return 0;
}

void HttpRequestParser::ParseHead() {
  std::string_view head = _head;
  bool first = true;
  bool haveLength = false;
  std::string encoding;
  while (!head.empty()) {
    size_t nl = head.find('\n');
    std::string_view line = head.substr(0, nl);
    // A newline is always found, because the head was cut just after one.
    head.remove_prefix(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find('\r') != std::string_view::npos) return Fail(400, "a bare carriage return in the request head");
    if (first) {
      if (!ParseRequestLine(line)) return;
      first = false;
      continue;
    }
    if (line.empty()) break;
    // Tested before adding, so exactly maxHeaders fields are accepted and the next one fails.
    if (_request.headers.size() == _limits.maxHeaders)
      return Fail(400, "more than " + std::to_string(_limits.maxHeaders) + " header fields");
    if (!ParseHeader(line)) return;
    const auto& [name, value] = _request.headers.back();
    if (name == "content-length") {
      uint64_t n = 0;
      // Nineteen digits at most reach 10^19 - 1, which fits in 64 bits, so the sum below cannot
      // overflow. Twenty digits could: 18446744073709551617 would wrap to 1.
      bool ok = !value.empty() && value.size() <= 19;
      for (char c : value) ok = ok && c >= '0' && c <= '9';
      if (ok)
        for (char c : value) n = n * 10 + static_cast<uint64_t>(c - '0');
      if (!ok) return Fail(400, "Content-Length " + Quoted(value) + " is not a whole number of bytes below 10^19");
      // A repeated field with the same number is accepted.
      if (haveLength && n != _request.contentLength) return Fail(400, "two different Content-Length fields");
      haveLength = true;
      _request.contentLength = static_cast<size_t>(n);
    } else if (name == "transfer-encoding") {
      return Fail(400, "Transfer-Encoding " + Quoted(value) + " is not accepted: send the body with a Content-Length");
    } else if (name == "content-encoding") {
      ForEachListElement(value, [&](const std::string& e) {
        if (e != "identity" && encoding.empty()) encoding = e;
      });
    } else if (name == "connection") {
      // Relies on the request line having set minorVersion and the default. In HTTP/1.1 "close" is
      // final, since "keep-alive" acts only for 1.0.
      ForEachListElement(value, [&](const std::string& e) {
        if (e == "close") _request.keepAlive = false;
        if (e == "keep-alive" && _request.minorVersion == 0) _request.keepAlive = true;
      });
    } else if (name == "expect") {
      if (Lower(value) == "100-continue") _request.expectContinue = true;
    }
  }
  if (!encoding.empty())
    return Fail(415, "Content-Encoding " + Quoted(encoding) + " is not accepted: send the body as it is");
  // Checked after all headers, so a malformed field gives 400 and a refused coding 415 even when
  // the length is too large as well.
  if (_request.contentLength > _limits.maxBodyBytes)
    return Fail(413, "the request is larger than " + std::to_string(_limits.maxBodyBytes) + " bytes");
}

bool HttpRequestParser::ParseRequestLine(std::string_view line) {
  size_t sp1 = line.find(' ');
  size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  // Exactly two spaces are required. "GET  / HTTP/1.1" has a third, so it is refused rather than
  // read with an empty target.
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
    Fail(400, "the request line " + Quoted(line) + " is not METHOD TARGET HTTP/1.x");
    return false;
  }
  std::string_view method = line.substr(0, sp1), target = line.substr(sp1 + 1, sp2 - sp1 - 1),
                   version = line.substr(sp2 + 1);
  if (!IsToken(method)) {
    Fail(400, "the method " + Quoted(method) + " is not a token");
    return false;
  }
  bool visible = !target.empty() && std::all_of(target.begin(), target.end(), [](char c) {
    return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7f;
  });
  if (!visible || target.front() != '/') {
    Fail(400, "the request target " + Quoted(target) + " is not a path");
    return false;
  }
  if (version != "HTTP/1.1" && version != "HTTP/1.0") {
    Fail(400, "the version " + Quoted(version) + " is not HTTP/1.0 or HTTP/1.1");
    return false;
  }
  _request.method = method;
  _request.target = target;
  _request.path = target.substr(0, target.find('?'));
  _request.minorVersion = version.back() - '0';
  _request.keepAlive = _request.minorVersion == 1;
  return true;
}

bool HttpRequestParser::ParseHeader(std::string_view line) {
  size_t colon = line.find(':');
  std::string_view name = line.substr(0, colon);
  // A space is not a token character, so "Name : v" and an indented continuation line are both
  // refused.
  if (colon == std::string_view::npos || !IsToken(name)) {
    Fail(400, "the header line " + Quoted(line) + " is not NAME: VALUE");
    return false;
  }
  std::string_view value = Trim(line.substr(colon + 1));
  for (char c : value) {
    auto u = static_cast<unsigned char>(c);
    // Tabs and bytes from 0x80 up are allowed inside a value.
    if ((u < 0x20 && c != '\t') || u == 0x7f) {
      Fail(400, "the header " + Quoted(name) + " holds a control character");
      return false;
    }
  }
  _request.headers.emplace_back(Lower(name), std::string(value));
  return true;
}

}  // namespace arplatform::localization
