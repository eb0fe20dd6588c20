// HTTP transfers through libcurl's easy interface.
//
// libcurl's global state is initialised once per process, before the first
// handle is made: its global init is not thread-safe, and doing it (and the
// matching clean-up) per call would race between script threads. Handles
// never raise signals (script threads), speak only HTTP and HTTPS (a URL
// that a script builds from outside input cannot make the interpreter read
// local files or talk other protocols), and do not follow redirects.
#include "builtins/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string_view>

namespace qv::network {

namespace {

using Handle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

size_t append_block(char* data, size_t size, size_t count, void* buffer) {
  static_cast<std::string*>(buffer)->append(data, size * count);
  return size * count;
}

// A handle for url that collects the response body into *body; nullptr when
// libcurl cannot make one.
Handle new_handle(const std::string& url, bool verify, std::string* body) {
  static std::once_flag global_init;
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_ALL); });
  Handle h(curl_easy_init(), &curl_easy_cleanup);
  if (!h) return h;
  CURL* c = h.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &append_block);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, body);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
  return h;
}

long response_code(CURL* c) {
  long code = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  return code;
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

FetchStatus http_fetch(const std::string& url, HttpResponse& out) {
  Handle h = new_handle(url, true, &out.body);
  if (!h) return FetchStatus::kNoHandle;
  curl_easy_setopt(h.get(), CURLOPT_TIMEOUT, 10L);
  if (curl_easy_perform(h.get()) != CURLE_OK) return FetchStatus::kTransferFailed;
  out.code = response_code(h.get());
  return FetchStatus::kOk;
}

bool rest_request(const RestRequest& request, HttpResponse& out) {
  const std::string& method = request.method;
  if (!is_method_token(method)) return false;
  Handle h = new_handle(request.url, request.verify, &out.body);
  if (!h) return false;
  CURL* c = h.get();

  HeaderList list(nullptr, &curl_slist_free_all);
  for (const std::string& line : request.headers) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) return false;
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

  if (curl_easy_perform(c) != CURLE_OK) return false;
  out.code = response_code(c);
  return true;
}

}  // namespace qv::network
