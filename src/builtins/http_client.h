// HTTP transfers through libcurl, the module side of fetch_url and
// call_restapi.
#pragma once

#include "builtins/network_module_api.h"

namespace qv::network {

// The entry points of the same names in Api (network_module_api.h).
FetchStatus http_fetch(const std::string& url, const HttpLimits& limits, HttpResponse& out);
FetchStatus rest_request(const RestRequest& request, HttpResponse& out);

}  // namespace qv::network
