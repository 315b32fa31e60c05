/*
 * Checks the request parser from outside, by feeding it text and looking at its state, the parsed
 * request and the number of bytes used. Valid requests go in whole and byte by byte and must give
 * the same result, which covers heads and bodies split at any point. Refused requests are listed
 * in a table with the status and a part of the message each must give.
 */
#include "arplatform/localization/http_request_parser.h"

#include <gtest/gtest.h>

#include <string>

using namespace arplatform::localization;

namespace {

using State = HttpRequestParser::State;

// Feeds `bytes` whole or one byte at a time, as far as the parser takes them.
size_t FeedAll(HttpRequestParser& parser, const std::string& bytes, bool byteByByte) {
  size_t at = 0;
  // One call never crosses from head to body, so even a whole request needs two rounds. The check
  // for zero used bytes ends the loop if the parser stalls without finishing, which would
  // otherwise hang the test.
  while (at < bytes.size() && parser.state() != State::Done && parser.state() != State::Failed) {
    size_t n = byteByByte ? 1 : bytes.size() - at;
    size_t used = parser.Feed(bytes.data() + at, n);
    if (used == 0 && parser.state() != State::Done && parser.state() != State::Failed) break;
    at += used;
  }
  return at;
}

}  // namespace

TEST(HttpRequestParser, ReadsRequestsWholeOrByteByByte) {
  const std::string post =
      "POST /v1/localize?x=1 HTTP/1.1\r\nHost: a\r\nContent-Type: application/json\r\n"
      "Content-Length: 7\r\nExpect: 100-Continue\r\n\r\n{\"a\":1}";
  for (bool byteByByte : {false, true}) {
    HttpRequestParser parser;
    // The start of a following request is appended, and the count must still equal the first
    // request's size: the seven body bytes are taken and "GET /next" is left alone.
    EXPECT_EQ(FeedAll(parser, post + "GET /next", byteByByte), post.size());
    ASSERT_EQ(parser.state(), State::Done) << parser.error();
    const HttpRequest& r = parser.request();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/v1/localize?x=1");
    EXPECT_EQ(r.path, "/v1/localize");
    EXPECT_EQ(r.body, "{\"a\":1}");
    EXPECT_EQ(r.Header("content-type"), "application/json");
    EXPECT_TRUE(r.keepAlive);
    EXPECT_TRUE(r.expectContinue);
  }
  // The head alone stops the parser before the body; an HTTP/1.0 request closes by default.
  HttpRequestParser parser;
  // Combines an empty line before the request with line ends of a bare newline. Both are accepted,
  // and the skipped bytes count as used.
  const std::string head = "\r\nPUT /p HTTP/1.0\nContent-Length: 3\n\n";
  EXPECT_EQ(parser.Feed(head.data(), head.size()), head.size());
  EXPECT_EQ(parser.state(), State::Body);
  EXPECT_FALSE(parser.request().keepAlive);
  EXPECT_EQ(parser.bodyBytesMissing(), 3u);
  // Resets in the middle of a body, with three bytes still missing, so nothing of the abandoned
  // request may show in the next one.
  parser.Reset();
  const std::string get = "GET /v1/health HTTP/1.1\r\nConnection: close\r\n\r\n";
  EXPECT_EQ(FeedAll(parser, get, false), get.size());
  EXPECT_EQ(parser.state(), State::Done);
  EXPECT_FALSE(parser.request().keepAlive);
}

TEST(HttpRequestParser, RefusesMalformedAndOversizeRequestsNamingWhy) {
  struct Case {
    std::string bytes;
    int status;
    const char* error;
  };
  const std::string post = "POST /v1/localize HTTP/1.1\r\n";
  // Headers are parsed only once the blank line is in, so the rows end with one. The long header
  // fails earlier, when 16384 bytes hold no end. 4194305 is one byte above the default body limit
  // of 4194304.
  const Case cases[] = {
      {post + "Content-Length: -1\r\n\r\n", 400, "Content-Length \"-1\" is not a whole number"},
      {post + "Content-Length: 18446744073709551617\r\n\r\n", 400, "is not a whole number of bytes below 10^19"},
      {post + "Content-Length: 12abc\r\n\r\n", 400, "is not a whole number"},
      {post + "Content-Length: \r\n\r\n", 400, "is not a whole number"},
      {post + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n", 400, "two different Content-Length"},
      {post + "Transfer-Encoding: chunked\r\n\r\n", 400, "Transfer-Encoding \"chunked\" is not accepted"},
      {post + "Content-Encoding: gzip\r\nContent-Length: 22\r\n\r\n", 415, "Content-Encoding \"gzip\" is not accepted"},
      {post + "Content-Encoding: identity, br\r\n\r\n", 415, "Content-Encoding \"br\""},
      {post + "Content-Length: 4194305\r\n\r\n", 413, "larger than 4194304 bytes"},
      {post + "X-Long: " + std::string(20000, 'a') + "\r\n\r\n", 400, "request head is larger than 16384"},
      {post + "Bad Name: 1\r\n\r\n", 400, "is not NAME: VALUE"},
      {post + "X: a\x01z\r\n\r\n", 400, "holds a control character"},
      {post + " folded: 1\r\n\r\n", 400, "is not NAME: VALUE"},
      {"GET /v1/health HTTP/2.0\r\n\r\n", 400, "is not HTTP/1.0 or HTTP/1.1"},
      {"GET http://x/ HTTP/1.1\r\n\r\n", 400, "is not a path"},
      {"GET  / HTTP/1.1\r\n\r\n", 400, "is not METHOD TARGET HTTP/1.x"},
      {"G(T / HTTP/1.1\r\n\r\n", 400, "is not a token"},
      {"GET / HTTP/1.1\rX: 1\r\n\r\n", 400, "bare carriage return"},
  };
  for (const auto& c : cases) {
    HttpRequestParser parser;
    FeedAll(parser, c.bytes, false);
    ASSERT_EQ(parser.state(), State::Failed) << c.bytes.substr(0, 80);
    EXPECT_EQ(parser.errorStatus(), c.status) << c.bytes.substr(0, 80);
    // Only a part of the message is compared, so the rest of its wording may change without
    // touching the table.
    EXPECT_NE(parser.error().find(c.error), std::string::npos) << parser.error();
  }
  HttpRequestParser unfinished;
  const std::string partial = "GET / HTTP/1.1\r\nX: " + std::string(20000, 'a');
  FeedAll(unfinished, partial, false);
  EXPECT_EQ(unfinished.state(), State::Failed) << "a head without its end is bounded too";
}
