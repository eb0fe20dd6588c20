// The HTTP and database builtins: fetch_url, call_restapi, mysql_connect,
// mysql_query and mysql_close. They read their arguments here and leave the
// transfers to http_client and the connections to mysql_connections.
#include <cstdlib>
#include <string>
#include <vector>

#include "builtins/builtin_support.h"
#include "builtins/builtins.h"
#include "builtins/http_client.h"
#include "builtins/json_text.h"
#include "builtins/mysql_connections.h"
#include "value/exceptions.h"

namespace qv {

namespace {

Mixed http_result(const std::string& body, long code) {
  Mixed result;
  result.set_keyed("response", Mixed(body));
  result.set_keyed("code", Mixed(static_cast<double>(code)));
  return result;
}

// A connection id: the integer at the start of the argument's text, 0 when
// the text does not start with one.
int64_t id_arg(const Mixed& args, int i) {
  return std::strtoll(arg_text(args, i).str().c_str(), nullptr, 10);
}

// fetch_url(url): {"response", "code"}; any HTTP status is a response.
Mixed qv_fetch_url(const Mixed& args) {
  require_args(args, 1);
  HttpResponse r = http_fetch(arg_text(args, 0));
  return http_result(r.body, r.code);
}

// call_restapi(url, method, body, -, header lines[, verify]): a failed
// transfer gives {"response": "", "code": 0}.
Mixed qv_call_restapi(const Mixed& args) {
  require_args(args, 5);
  std::string method = arg_text(args, 1);
  for (char& ch : method)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  const Mixed& body_arg = arg(args, 2);
  std::string body = body_arg.is_array() ? to_json_text(body_arg) : body_arg.to_string();
  std::vector<std::string> headers;
  for (const Entry& e : arg(args, 4).items()) headers.push_back(e.value.to_string());
  const Mixed* verify = args.find("5");
  auto r = rest_request(arg_text(args, 0), method, body, headers, !verify || verify->truth());
  return r ? http_result(r->body, r->code) : http_result("", 0);
}

// mysql_connect(host, port, user, password, database): the connection id.
Mixed qv_mysql_connect(const Mixed& args) {
  if (arg_count(args) < 5)
    throw QvlangInnerFunctionException("MysqlException", "Do not have enough params");
  return Mixed(static_cast<double>(mysql_open_connection(
      arg_text(args, 0), arg_text(args, 1), arg_text(args, 2), arg_text(args, 3), arg_text(args, 4))));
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
  return mysql_run_query(id_arg(args, 0), arg_text(args, 1), params);
}

// mysql_close(id): true when a connection was closed.
Mixed qv_mysql_close(const Mixed& args) {
  require_args(args, 1);
  return Mixed(mysql_close_connection(id_arg(args, 0)));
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
