// The HTTP and database builtins (fetch_url, call_restapi, mysql_connect,
// mysql_query, mysql_close), served by the network module.
#pragma once

#include "value/builtin_fn.h"

namespace qv {

const BuiltinTable& network_builtins();

}  // namespace qv
