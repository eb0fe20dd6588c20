// The HTTP and database builtins: fetch_url, call_restapi, mysql_connect,
// mysql_query and mysql_close. They read their arguments here, leave the
// transfers and the connections to the network module, and turn what it
// reports into values and script exceptions.
#include "builtins/http_mysql.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "builtins/builtin_support.h"
#include "builtins/json_text.h"
#include "builtins/network_module.h"
#include "value/exceptions.h"
#include "value/language.h"
#include "value/operators.h"

namespace qv {

namespace {

Mixed http_result(std::string body, long code) {
  Mixed result;
  result.set_keyed("response", Mixed(std::move(body)));
  result.set_keyed("code", Mixed(static_cast<double>(code)));
  return result;
}

// A connection id: the integer at the start of the argument's text, 0 when
// the text does not start with one.
int64_t id_arg(const Mixed& args, int i) {
  return std::strtoll(arg_text(args, i).str().c_str(), nullptr, 10);
}

const network::Api& http() { return network_module("RequestException"); }

// The environment variables that bound every transfer (see HttpLimits).
constexpr const char kConnectTimeoutVar[] = "QVLANG_HTTP_CONNECT_TIMEOUT";
constexpr const char kTimeoutVar[] = "QVLANG_HTTP_TIMEOUT";
constexpr const char kMaxBytesVar[] = "QVLANG_HTTP_MAX_BYTES";

// The limits of one transfer: `total_seconds` unless the environment says
// otherwise (fetch_url has always given up after 10 s; a REST call may take
// minutes).
network::HttpLimits http_limits(uint64_t total_seconds) {
  network::HttpLimits limits;
  auto seconds = [](const char* var, uint64_t fallback) {
    return static_cast<long>(std::min<uint64_t>(env_limit(var, fallback), 1u << 30));
  };
  limits.connect_seconds = seconds(kConnectTimeoutVar, 10);
  limits.total_seconds = seconds(kTimeoutVar, total_seconds);
  limits.max_body_bytes = env_limit(kMaxBytesVar, 256u << 20);
  return limits;
}

// Why a bounded transfer was given up, for the exception's message; empty
// for the statuses that are not about a bound.
std::string limit_reason(network::FetchStatus status, const network::HttpLimits& limits) {
  using network::FetchStatus;
  switch (status) {
    case FetchStatus::kConnectTimeout:
      return "no connection within " + std::to_string(limits.connect_seconds) + " s (" +
             kConnectTimeoutVar + ")";
    case FetchStatus::kTimeout:
      return "no complete answer within " + std::to_string(limits.total_seconds) + " s (" +
             kTimeoutVar + ")";
    case FetchStatus::kTooLarge:
      return "the response is larger than " + std::to_string(limits.max_body_bytes) +
             " bytes (" + kMaxBytesVar + ")";
    default: return "";
  }
}
const network::Api& database() { return network_module("MysqlException"); }

// The script exception for a database call that did not succeed; prefix is
// put before the connector's message.
void check(const network::DbStatus& status, const char* prefix) {
  switch (status.kind) {
    case network::DbStatus::Kind::kOk: return;
    case network::DbStatus::Kind::kNoConnection:
      throw QvlangInnerFunctionException("MysqlException", "no connection");
    case network::DbStatus::Kind::kConnector:
      throw QvlangInnerFunctionException("MysqlException",
                                         translate_output(prefix) + status.message);
  }
}

// fetch_url(url): {"response", "code"}; any HTTP status is a response. A
// transfer given up at one of its bounds says which.
Mixed qv_fetch_url(const Mixed& args) {
  require_args(args, 1);
  network::HttpResponse r;
  const network::HttpLimits limits = http_limits(10);
  const network::FetchStatus status = http().http_fetch(arg_text(args, 0), limits, r);
  switch (status) {
    case network::FetchStatus::kOk: break;
    case network::FetchStatus::kNoHandle:
      throw_script_error("RequestException", "Error initializing curl ");
    case network::FetchStatus::kTransferFailed:
      throw_script_error("RequestException", "Error getting URL");
    default:
      throw_script_error("RequestException", "Error getting URL: " + limit_reason(status, limits));
  }
  return http_result(std::move(r.body), r.code);
}

// call_restapi(url, method, body, -, header lines[, verify]): a failed
// transfer gives {"response": "", "code": 0}; one given up at a bound (no
// connection or no answer in time, a body too large) raises with the reason,
// so a script can tell a server that hangs or floods it from one that is
// simply not there.
Mixed qv_call_restapi(const Mixed& args) {
  require_args(args, 5);
  network::RestRequest request;
  request.url = arg_text(args, 0);
  request.method = arg_text(args, 1);
  for (char& ch : request.method)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  const Mixed& body_arg = arg(args, 2);
  request.body = body_arg.is_array() ? to_json_text(body_arg) : body_arg.to_string();
  for (const Entry& e : arg(args, 4).items()) request.headers.push_back(e.value.to_string());
  const Mixed* verify = args.find("5");
  request.verify = !verify || verify->truth();
  request.limits = http_limits(300);
  network::HttpResponse r;
  const network::FetchStatus status = http().rest_request(request, r);
  switch (status) {
    case network::FetchStatus::kOk: return http_result(std::move(r.body), r.code);
    case network::FetchStatus::kNoHandle:
    case network::FetchStatus::kTransferFailed: return http_result("", 0);
    default:
      throw QvlangInnerFunctionException("RequestException", "Failed to call REST API: " +
                                                                 limit_reason(status, request.limits));
  }
}

// mysql_connect(host, port, user, password, database): the connection id.
Mixed qv_mysql_connect(const Mixed& args) {
  if (arg_count(args) < 5)
    throw QvlangInnerFunctionException("MysqlException", "Do not have enough params");
  const network::DbLogin login{arg_text(args, 0), arg_text(args, 1), arg_text(args, 2),
                              arg_text(args, 3), arg_text(args, 4)};
  int64_t id = 0;
  check(database().mysql_open_connection(login, id), "Cannot connect to mysql server: ");
  return Mixed(static_cast<double>(id));
}

// The values of a params array as the statement binds them: a whole number
// in the 64-bit range as an integer, other numbers as doubles, the empty
// array (the language's "nothing") as SQL NULL.
std::vector<network::SqlParam> sql_params(const Mixed& params) {
  using Kind = network::SqlParam::Kind;
  std::vector<network::SqlParam> out;
  out.reserve(params.size());
  for (const Entry& e : params.items()) {
    const Mixed& v = e.value;
    network::SqlParam& p = out.emplace_back();
    switch (v.tag()) {
      case 's':
        p.kind = Kind::kText;
        p.text = v.stored_text();
        break;
      case 'b':
        p.kind = Kind::kBool;
        p.flag = v.truth();
        break;
      case 'n': {
        double n = v.number();
        if (std::trunc(n) == n && std::fabs(n) < 9.2e18) {
          p.kind = Kind::kInteger;
          p.integer = static_cast<int64_t>(n);
        } else {
          p.kind = Kind::kReal;
          p.real = n;
        }
        break;
      }
      default: p.kind = v.size() != 0 ? Kind::kArray : Kind::kNull;
    }
  }
  return out;
}

// Rows as the script sees them: an array "0".."n-1" of arrays from column
// label to value. By position: a later column with the same label replaces
// the earlier one's value in place.
Mixed rows_value(network::QueryResult& result) {
  Mixed rows;
  for (std::vector<std::string>& values : result.rows) {
    Mixed row;
    for (size_t i = 0; i < values.size(); ++i)
      row.set_keyed(result.labels[i], Mixed(std::move(values[i])));
    rows.push(std::move(row));
  }
  return rows;
}

// mysql_query(id, sql[, params]): rows of a select, else the affected-row
// count. The optional array params is bound in order to the "?" marks, so
// outside values never become part of the SQL text.
Mixed qv_mysql_query(const Mixed& args) {
  require_args(args, 2);
  const Mixed* params = args.find("2");
  if (params && !params->is_array())
    throw QvlangInnerFunctionException("MysqlException",
                                       "the query parameters must be given as an array");
  const int64_t id = id_arg(args, 0);
  const std::string sql = trim(arg_text(args, 1).str());
  std::vector<network::SqlParam> bound;
  if (params) bound = sql_params(*params);
  network::QueryResult result;
  check(database().mysql_run_query(id, sql, params ? &bound : nullptr, result),
        "Error when executing mysql query: ");
  return result.has_rows ? rows_value(result) : Mixed(static_cast<double>(result.affected));
}

// mysql_close(id): true when a connection was closed.
Mixed qv_mysql_close(const Mixed& args) {
  require_args(args, 1);
  bool closed = false;
  check(database().mysql_close_connection(id_arg(args, 0), closed), "");
  return Mixed(closed);
}

}  // namespace

const BuiltinTable& network_builtins() {
  static const BuiltinTable table = {
      {"fetch_url", qv_fetch_url},         {"call_restapi", qv_call_restapi},
      {"mysql_connect", qv_mysql_connect}, {"mysql_query", qv_mysql_query},
      {"mysql_close", qv_mysql_close},
  };
  return table;
}

}  // namespace qv
