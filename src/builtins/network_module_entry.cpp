// The network module's entry point: the table through which the interpreter
// reaches the HTTP client and the database connections once it has loaded
// this shared object.
#include "builtins/http_client.h"
#include "builtins/network_module_api.h"
#include "builtins/mysql_connections.h"

extern "C" __attribute__((visibility("default"))) const qv::network::Api* qvlang_network_api() {
  namespace n = qv::network;
  static const n::Api api = {
      n::kApiVersion,        n::http_fetch,          n::rest_request,
      n::mysql_open_connection, n::mysql_run_query, n::mysql_close_connection,
      n::close_all_connections,
  };
  return &api;
}
