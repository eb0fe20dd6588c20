// HTTP transfers through libcurl, the module side of fetch_url and
// call_restapi.
#pragma once

#include "network/module_api.h"

namespace qv::network {

// The entry points of the same names in Api (module_api.h).
FetchStatus http_fetch(const std::string& url, HttpResponse& out);
bool rest_request(const RestRequest& request, HttpResponse& out);

}  // namespace qv::network
