// The boundary between the interpreter and its network module
// (libqvlang_network.so, which holds the HTTP client and the database
// connections): the plain data that crosses it and the table of entry points
// the module hands out.
//
// The module is a separate shared object so that libcurl, the database
// connector and the dozens of libraries they pull in are loaded only by a run
// that calls a network builtin; resolving their symbols used to be most of
// the start-up time of every script. Only standard library types cross the
// boundary (both sides are built together against the same C++ runtime) and
// no exception is meant to cross it: every entry point reports failure in its
// result, and the interpreter side turns that into the script exception.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::network {

// Raised whenever the table below or a type in this file changes, so that an
// interpreter never calls into a module built from other sources.
inline constexpr unsigned kApiVersion = 2;

// The name under which the module exports its table.
inline constexpr const char kApiSymbol[] = "qvlang_network_api";

struct HttpResponse {
  std::string body;
  long code = 0;  // the HTTP status
};

// How a transfer ended. kConnectTimeout: no connection within the connect
// limit; kTimeout: connected, but the whole answer did not come within the
// overall limit; kTooLarge: the body grew past the size limit, and reading
// stopped there.
enum class FetchStatus { kOk, kNoHandle, kTransferFailed, kConnectTimeout, kTimeout, kTooLarge };

// The bounds of one transfer, so that no server can keep a script waiting or
// fill the memory: seconds to connect, seconds for the whole transfer and the
// largest body kept, in bytes.
struct HttpLimits {
  long connect_seconds = 10;
  long total_seconds = 300;
  uint64_t max_body_bytes = 256u << 20;
};

// One REST call. method is already upper-cased; POST and PUT send body,
// other methods none. Each header line is sent as given. verify switches
// peer and host verification.
struct RestRequest {
  std::string url;
  std::string method;
  std::string body;
  std::vector<std::string> headers;
  bool verify = true;
  HttpLimits limits;
};

struct DbLogin {
  std::string host;
  std::string port;
  std::string user;
  std::string password;
  std::string database;
};

// A value bound to one "?" mark of a statement. kArray stands for an array
// that is not empty, which has no SQL value: binding it fails the statement.
struct SqlParam {
  enum class Kind { kText, kBool, kInteger, kReal, kNull, kArray };
  Kind kind = Kind::kNull;
  std::string text;
  int64_t integer = 0;
  double real = 0;
  bool flag = false;
};

// What a statement gave: rows (values as text, by column position, with the
// column labels alongside) or the number of affected rows.
struct QueryResult {
  bool has_rows = false;
  std::vector<std::string> labels;
  std::vector<std::vector<std::string>> rows;
  int64_t affected = 0;
};

// How a database call ended. kConnector carries the connector's own message
// (never holding the password).
struct DbStatus {
  enum class Kind { kOk, kNoConnection, kConnector };
  Kind kind = Kind::kOk;
  std::string message;
};

struct Api {
  unsigned version;  // kApiVersion of the sources the module was built from

  // GET with peer and host verification, within the limits. Any HTTP status
  // is a response.
  FetchStatus (*http_fetch)(const std::string& url, const HttpLimits& limits, HttpResponse& out);
  // kTransferFailed also when the method is not a valid method name.
  FetchStatus (*rest_request)(const RestRequest& request, HttpResponse& out);

  // Connects to tcp://host:port and makes database the current one. The new
  // id is 0 when no connection is open, else the largest open id plus 1.
  DbStatus (*mysql_open_connection)(const DbLogin& login, int64_t& id);
  // Runs one statement (already trimmed) on connection id, with the
  // connection's lock held. A statement starting with "select" (any case)
  // gives rows; params, when given, are bound in order to the "?" marks.
  DbStatus (*mysql_run_query)(int64_t id, const std::string& sql,
                              const std::vector<SqlParam>* params, QueryResult& out);
  // Closes connection id once no query runs on it and forgets the id;
  // closed tells whether a connection was still open.
  DbStatus (*mysql_close_connection)(int64_t id, bool& closed);
  // Closes every connection still open (end of the program).
  void (*close_all_connections)();
};

}  // namespace qv::network

// The module's one exported symbol.
extern "C" const qv::network::Api* qvlang_network_api();
