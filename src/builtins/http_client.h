// HTTP transfers through libcurl for the HTTP builtins.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv {

struct HttpResponse {
  std::string body;
  long code = 0;  // the HTTP status
};

// GET with peer and host verification and a 10 s limit for the whole
// transfer. Any status is a response. Raises the script exception
// RequestException "Error initializing curl " or "Error getting URL".
HttpResponse http_fetch(const std::string& url);

// One REST call. method is already upper-cased; POST and PUT send body,
// other methods none. Each header line is sent as given. verify switches
// peer and host verification. Nothing when the transfer fails (or the method
// is not a valid HTTP method name).
std::optional<HttpResponse> rest_request(const std::string& url, const std::string& method,
                                         const std::string& body,
                                         const std::vector<std::string>& headers, bool verify);

}  // namespace qv
