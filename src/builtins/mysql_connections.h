// The program-wide table of open database connections and the work of the
// database builtins on it, the module side of mysql_connect, mysql_query and
// mysql_close.
#pragma once

#include "builtins/network_module_api.h"

namespace qv::network {

// The entry points of the same names in Api (network_module_api.h).
DbStatus mysql_open_connection(const DbLogin& login, int64_t& id);
DbStatus mysql_run_query(int64_t id, const std::string& sql, const std::vector<SqlParam>* params,
                         QueryResult& out);
DbStatus mysql_close_connection(int64_t id, bool& closed);
void close_all_connections();

}  // namespace qv::network
