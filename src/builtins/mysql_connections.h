// The program-wide table of open database connections and the work of the
// database builtins on it.
#pragma once

#include <cstdint>
#include <string>

#include "value/mixed.h"

namespace qv {

// Connects to tcp://host:port as user and makes database the current one.
// Returns the new connection's id: 0 when no connection is open, else the
// largest open id plus 1. A connector error raises MysqlException
// "Cannot connect to mysql server: " + the connector's message (the password
// never appears in it).
int64_t mysql_open_connection(const std::string& host, const std::string& port,
                              const std::string& user, const std::string& password,
                              const std::string& database);

// Runs one statement on connection id, with the connection's lock held.
// A statement whose trimmed text starts with "select" (any case) gives its
// rows: an array "0".."n-1" of arrays from column label to the value as a
// string; any other statement gives the number of affected rows. With params
// (an array), its values are bound in order to the statement's "?" marks.
// Raises MysqlException "no connection" for an id that is not open and
// "Error when executing mysql query: " + the connector's message.
Mixed mysql_run_query(int64_t id, const std::string& sql, const Mixed* params);

// Closes connection id once no query runs on it and forgets the id; true
// when a connection was closed. Raises MysqlException "no connection".
bool mysql_close_connection(int64_t id);

}  // namespace qv
