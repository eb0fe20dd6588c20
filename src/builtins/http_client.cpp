// HTTP transfers through libcurl's easy interface.
//
// libcurl's global state is initialised once per process, before the first
// handle is made: its global init is not thread-safe, and doing it (and the
// matching clean-up) per call would race between script threads. Handles
// never raise signals (script threads), speak only HTTP and HTTPS (a URL
// that a script builds from outside input cannot make the interpreter read
// local files or talk other protocols), and do not follow redirects.
//
// Every transfer is bounded (HttpLimits): a time to connect, a time for the
// whole transfer and a largest body. A server that accepts and never answers,
// or one that sends without end, ends the transfer with its own status
// instead of holding the script or the memory.
#include "builtins/http_client.h"

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

namespace qv::network {

namespace {

using Handle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

long response_code(CURL* c) {
  long code = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

// Where the write callback puts the body, and how much it may take.
struct BodySink {
  std::string* body;
  uint64_t max_bytes;
  bool overflowed = false;
};

size_t append_block(char* data, size_t size, size_t count, void* target) {
  auto* sink = static_cast<BodySink*>(target);
  const size_t n = size * count;
  if (sink->body->size() + n > sink->max_bytes) {
    sink->overflowed = true;
    return 0;  // taking less than offered ends the transfer
  }
  sink->body->append(data, n);
  return n;
}

// A handle for url that collects the response body into the sink within the
// limits; nullptr when libcurl cannot make one.
Handle new_handle(const std::string& url, bool verify, const HttpLimits& limits, BodySink* sink) {
  static std::once_flag global_init;
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_ALL); });
  Handle h(curl_easy_init(), &curl_easy_cleanup);
  if (!h) return h;
  CURL* c = h.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &append_block);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, sink);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, limits.connect_seconds);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, limits.total_seconds);
  // A body announced as too large is refused before any of it is read.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body_bytes));
  return h;
}

// Performs the transfer and says how it ended; the status code is read on
// success.
FetchStatus perform(CURL* c, const BodySink& sink, HttpResponse& out) {
  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) {
    out.code = response_code(c);
    return FetchStatus::kOk;
  }
  if (sink.overflowed || rc == CURLE_FILESIZE_EXCEEDED) return FetchStatus::kTooLarge;
  if (rc == CURLE_OPERATION_TIMEDOUT) {
    curl_off_t connected_after = 0;
    curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connected_after);
    return connected_after > 0 ? FetchStatus::kTimeout : FetchStatus::kConnectTimeout;
  }
  return FetchStatus::kTransferFailed;
}

// An HTTP method name is a token: letters, digits and a few marks. Anything
// else (spaces, line ends) would let the text rewrite the request line.
bool is_method_token(const std::string& m) {
  if (m.empty()) return false;
  for (unsigned char ch : m) {
    bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
              std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(ch)) !=
                  std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

}  // namespace

FetchStatus http_fetch(const std::string& url, const HttpLimits& limits, HttpResponse& out) {
  BodySink sink{&out.body, limits.max_body_bytes};
  Handle h = new_handle(url, true, limits, &sink);
  if (!h) return FetchStatus::kNoHandle;
  return perform(h.get(), sink, out);
}

FetchStatus rest_request(const RestRequest& request, HttpResponse& out) {
  const std::string& method = request.method;
  if (!is_method_token(method)) return FetchStatus::kTransferFailed;
  BodySink sink{&out.body, request.limits.max_body_bytes};
  Handle h = new_handle(request.url, request.verify, request.limits, &sink);
  if (!h) return FetchStatus::kNoHandle;
  CURL* c = h.get();

  HeaderList list(nullptr, &curl_slist_free_all);
  for (const std::string& line : request.headers) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) return FetchStatus::kTransferFailed;
    list.release();
    list.reset(grown);
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());

  auto send_body = [&] {
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.c_str());
  };
  if (method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    send_body();
  } else if (method == "PUT") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
    send_body();
  } else if (method == "HEAD") {
    // A HEAD answer has no body; as a plain custom request libcurl would
    // wait for the body its Content-Length announces.
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (method != "GET") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  return perform(c, sink, out);
}

}  // namespace qv::network
