// The HTTP builtins against the local test server (tests/services/http.sh):
// statuses, methods, bodies, headers, certificate verification and failed
// transfers. Skipped when the service's ports are not in the environment.
#include <gtest/gtest.h>

#include <string>

#include "network_test_support.h"

using namespace qv;
using namespace qv::test;

namespace {

// GTEST_SKIP in SetUp stops the test body from running, so no test here contacts the server unless
// both ports are set.
class NetworkHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    http_ = env("QV_TEST_HTTP_PORT");
    https_ = env("QV_TEST_HTTPS_PORT");
    if (http_.empty() || https_.empty()) GTEST_SKIP() << "HTTP test service not running";
  }
  // Both helpers address the loopback host. path must start with "/", because it is joined
  // directly after the port.
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + http_ + path; }
  std::string secure_url(const std::string& path) const {
    return "https://127.0.0.1:" + https_ + path;
  }
  std::string http_, https_;
};

// Both fields are read as text, so a numeric code of 200 compares as "200".
std::string response(const Mixed& r) { return r.get("response").to_string(); }
std::string code(const Mixed& r) { return r.get("code").to_string(); }

// The body the echo endpoint received (everything after its "BODY" line).
std::string echoed_body(const Mixed& r) {
  std::string text = response(r);
  // The marker is a line holding only BODY. substr(at + 6) skips the six characters of "\nBODY\n",
  // so an empty body gives "" and a missing marker gives a text that no real body can match.
  size_t at = text.find("\nBODY\n");
  return at == std::string::npos ? "<no body line>" : text.substr(at + 6);
}

// The fourth argument is always an empty text, and the sixth, the verification switch, is left
// out. Verification therefore stays on, as RestApiVerificationSwitch shows.
Mixed restapi(const std::string& url, const std::string& method, const Mixed& body,
              const Mixed& headers = Mixed()) {
  return call("@call_restapi", {Mixed(url), Mixed(method), body, Mixed(""), headers});
}

}  // namespace

TEST_F(NetworkHttp, FetchUrlReturnsBodyAndAnyStatus) {
  Mixed ok = call("@fetch_url", {Mixed(url("/ok"))});
  EXPECT_EQ(response(ok), "hello");
  EXPECT_TRUE(ok.get("code").is_number());
  EXPECT_EQ(code(ok), "200");

  Mixed missing = call("@fetch_url", {Mixed(url("/missing"))});
  EXPECT_EQ(response(missing), "no such page");
  EXPECT_EQ(code(missing), "404");
}

// Unlike call_restapi, fetch_url raises on a failed transfer. The exception carries no script
// position, so its line reads "-1".
TEST_F(NetworkHttp, FetchUrlFailuresRaiseRequestException) {
  const std::string cases[] = {
      secure_url("/ok"),  // self-signed certificate: verification fails
      "http://127.0.0.1:" + std::to_string(closed_port()) + "/ok",
      "file:///etc/hostname",  // only HTTP and HTTPS are spoken
  };
  for (const std::string& u : cases) {
    Raised r = raised_by([&] { call("@fetch_url", {Mixed(u)}); });
    EXPECT_EQ(r.class_name, "^RequestException") << u;
    EXPECT_EQ(r.message, "Error getting URL") << u;
    EXPECT_FALSE(r.positioned_at_call) << u;  // a script exception without a position
    EXPECT_EQ(r.line, "-1") << u;
  }
}

// The method name is matched case-insensitively ("post", "Post"). Keyed and list bodies are sent
// as JSON objects, and list keys become "0" and "1". For DELETE, GET, PATCH and PURGE the body is
// dropped, so the echo shows an empty body.
TEST_F(NetworkHttp, RestApiMethodsAndBodies) {
  Mixed keyed;
  keyed.set_keyed("a", Mixed(1));
  keyed.set_keyed("b", Mixed("x"));
  struct Row { const char* method; Mixed body; const char* sent_method; const char* sent_body; };
  const Row rows[] = {
      {"post", Mixed("a=1&b=2"), "POST", "a=1&b=2"},
      {"Post", keyed, "POST", "{\"a\": 1, \"b\": \"x\"}"},
      {"put", list({Mixed(1), Mixed(2)}), "PUT", "{\"0\": 1, \"1\": 2}"},
      {"delete", Mixed("dropped"), "DELETE", ""},
      {"get", Mixed("dropped"), "GET", ""},
      {"patch", Mixed("dropped"), "PATCH", ""},
      {"purge", Mixed("dropped"), "PURGE", ""},
  };
  for (const Row& r : rows) {
    Mixed result = restapi(url("/echo"), r.method, r.body);
    EXPECT_EQ(code(result), "200") << r.method;
    // rfind(prefix, 0) == 0 is a starts-with test: the response must begin with the METHOD line.
    EXPECT_EQ(response(result).rfind(std::string("METHOD ") + r.sent_method + "\n", 0), 0u)
        << response(result);
    EXPECT_EQ(echoed_body(result), r.sent_body) << r.method;
  }
}

// The body holds a line feed, a tab, quotes, a backslash and control bytes. The "JSON ok" line
// shows that the echo endpoint could parse what was sent. Headers are passed as a list of complete
// "Name: value" lines.
TEST_F(NetworkHttp, RestApiSendsHeaderLinesAndValidJson) {
  Mixed body;
  body.set_keyed("text", Mixed(std::string("line\nnext\ttab \"q\" \\ \x01 \r")));
  body.set_keyed("n", Mixed(2.5));
  body.set_keyed("flag", Mixed(true));
  body.set_keyed("inner", list({Mixed("x")}));
  Mixed result = restapi(url("/echo"), "POST", body,
                         list({Mixed("Content-Type: application/json"), Mixed("X-Qv-Test: yes")}));
  const std::string text = response(result);
  EXPECT_NE(text.find("\nHEADER Content-Type: application/json\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nHEADER X-Qv-Test: yes\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nJSON ok\n"), std::string::npos) << text;
}

TEST_F(NetworkHttp, RestApiStatusesAndHead) {
  Mixed missing = restapi(url("/missing"), "GET", Mixed(""));
  EXPECT_EQ(code(missing), "404");
  EXPECT_EQ(response(missing), "no such page");

  // HEAD has no response body; the call must not wait for one.
  Mixed head = restapi(url("/ok"), "head", Mixed(""));
  EXPECT_EQ(code(head), "200");
  EXPECT_EQ(response(head), "");
}

// A failed certificate check raises nothing here. It gives code 0 and an empty response, the same
// result as any failed transfer.
TEST_F(NetworkHttp, RestApiVerificationSwitch) {
  Mixed verified = restapi(secure_url("/ok"), "GET", Mixed(""));
  EXPECT_EQ(code(verified), "0");
  EXPECT_EQ(response(verified), "");

  Mixed unverified = call("@call_restapi", {Mixed(secure_url("/ok")), Mixed("GET"), Mixed(""),
                                           Mixed(""), Mixed(), Mixed(false)});
  EXPECT_EQ(code(unverified), "200");
  EXPECT_EQ(response(unverified), "hello");

  // Only a false switch turns verification off.
  Mixed still_on = call("@call_restapi", {Mixed(secure_url("/ok")), Mixed("GET"), Mixed(""),
                                         Mixed(""), Mixed(), Mixed(true)});
  EXPECT_EQ(code(still_on), "0");
}

// A closed port, a method name holding CRLF and header text, an empty method and a non-HTTP scheme
// all end the same way: a numeric code 0 and an empty response.
TEST_F(NetworkHttp, RestApiFailedTransferGivesEmptyResult) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(closed_port()) + "/echo";
  struct Row { std::string url; const char* method; };
  const Row rows[] = {
      {closed, "POST"},
      {url("/echo"), "GET /other HTTP/1.1\r\nX-Injected: 1\r\n"},  // not a method name
      {url("/echo"), ""},
      {"file:///etc/hostname", "GET"},
  };
  for (const Row& r : rows) {
    Mixed result = restapi(r.url, r.method, Mixed("x"));
    EXPECT_EQ(response(result), "") << r.url << " " << r.method;
    EXPECT_TRUE(result.get("code").is_number());
    EXPECT_EQ(code(result), "0");
  }
}
