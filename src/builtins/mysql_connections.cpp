// The database connections: the program-wide connection table, the lock of
// each connection, and the connector calls behind the database builtins.
//
// Any script thread may connect, query and close, and a connection opened in
// one thread may be used or closed in another. One table lock guards the map
// from id to connection record; it is held only to look up, insert or
// remove, never while the server is talked to, so a slow query on one
// connection does not hold up work on the others. Each record carries its
// own mutex: a query holds it for its whole run and a close takes it before
// closing, so queries on one connection never overlap and a connection is
// not closed under a running query. A record whose connection is gone (closed
// by another thread between the look-up and the lock) answers "no
// connection". The table lock and a record's mutex are never held together,
// so the two cannot deadlock.
#include "builtins/mysql_connections.h"

#include <cppconn/datatype.h>
#include <cppconn/driver.h>
#include <cppconn/exception.h>
#include <cppconn/prepared_statement.h>
#include <cppconn/resultset.h>
#include <cppconn/resultset_metadata.h>
#include <cppconn/statement.h>
#include <mysql_driver.h>

#include <cctype>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>

namespace qv::network {

namespace {

struct ConnectionRecord {
  std::mutex lock;
  std::unique_ptr<sql::Connection> connection;  // null once closed
};
using RecordPtr = std::shared_ptr<ConnectionRecord>;

// The connection table and its lock. Never destroyed: the connections still
// open at exit are closed by close_all_connections(), and deleting any later,
// after the connector's own static state is gone, could crash the exit.
struct ConnectionTable {
  std::mutex lock;
  std::map<int64_t, RecordPtr> records;
};
ConnectionTable& table() {
  static ConnectionTable* instance = new ConnectionTable;
  return *instance;
}

// The connector's default driver, made once: making it initialises the
// client library, which must not run twice or in parallel.
sql::Driver* driver() {
  static sql::Driver* instance = sql::mysql::get_driver_instance_by_name("");
  return instance;
}

DbStatus no_connection() { return {DbStatus::Kind::kNoConnection, {}}; }
DbStatus connector_error(std::string message) {
  return {DbStatus::Kind::kConnector, std::move(message)};
}

// The record of connection id, or null when the id is not open.
RecordPtr find_record(int64_t id) {
  ConnectionTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.records.find(id);
  return it == t.records.end() ? nullptr : it->second;
}

// The text with every occurrence of secret replaced, so that a connector
// message can never carry the password to the script or the console.
std::string without_secret(std::string text, const std::string& secret) {
  if (secret.empty()) return text;
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
    text.replace(at, secret.size(), "***");
  return text;
}

void close_quietly(std::unique_ptr<sql::Connection> connection) {
  if (!connection) return;
  try {
    connection->close();
  } catch (const std::exception&) {
    // The connection is dropped either way.
  }
}

bool starts_with_select(const std::string& trimmed) {
  static const char kWord[] = "select";
  if (trimmed.size() < sizeof kWord - 1) return false;
  for (size_t i = 0; i + 1 < sizeof kWord; ++i)
    if (std::tolower(static_cast<unsigned char>(trimmed[i])) != kWord[i]) return false;
  return true;
}

// The shortest text that reads back as the same number, with the exponent
// written the server's way ("1e20", "1.5e-7").
template <typename T>
std::string shortest_text(T v) {
  char buf[64];
  std::string s(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
  size_t e = s.find('e');
  if (e != std::string::npos) {
    size_t digits = e + 1;
    if (digits < s.size() && s[digits] == '+') s.erase(digits, 1);
    else if (digits < s.size() && s[digits] == '-') ++digits;
    while (digits + 1 < s.size() && s[digits] == '0') s.erase(digits, 1);
  }
  return s;
}

// Reads the rows of a result into out. from_prepared: the result came over the binary
// protocol, where the connector writes floating-point columns with six fixed
// decimals (1.5e-7 would read "0.000000"); those are written here instead as
// the shortest exact text, as the server itself sends them for a plain query.
void read_rows(sql::ResultSet& result, bool from_prepared, QueryResult& out) {
  sql::ResultSetMetaData* meta = result.getMetaData();
  const unsigned columns = meta->getColumnCount();
  std::vector<int> types;
  for (unsigned i = 1; i <= columns; ++i) {
    out.labels.push_back(meta->getColumnLabel(i));
    types.push_back(from_prepared ? meta->getColumnType(i) : sql::DataType::UNKNOWN);
  }
  out.has_rows = true;
  while (result.next()) {
    std::vector<std::string>& row = out.rows.emplace_back();
    row.reserve(columns);
    for (unsigned i = 1; i <= columns; ++i) {
      const int type = types[i - 1];
      if ((type == sql::DataType::DOUBLE || type == sql::DataType::REAL) && !result.isNull(i))
        row.push_back(type == sql::DataType::REAL
                          ? shortest_text(static_cast<float>(result.getDouble(i)))
                          : shortest_text(static_cast<double>(result.getDouble(i))));
      else
        row.push_back(result.getString(i));
    }
  }
}

void bind_parameters(sql::PreparedStatement& statement, const std::vector<SqlParam>& params) {
  unsigned position = 0;
  for (const SqlParam& p : params) {
    ++position;
    switch (p.kind) {
      case SqlParam::Kind::kText: statement.setString(position, p.text); break;
      case SqlParam::Kind::kBool: statement.setBoolean(position, p.flag); break;
      case SqlParam::Kind::kInteger: statement.setInt64(position, p.integer); break;
      case SqlParam::Kind::kReal: statement.setDouble(position, p.real); break;
      case SqlParam::Kind::kNull: statement.setNull(position, sql::DataType::SQLNULL); break;
      case SqlParam::Kind::kArray:
        throw sql::SQLException("cannot bind an array to parameter " + std::to_string(position));
    }
  }
}

void run_on(sql::Connection& connection, const std::string& sql,
            const std::vector<SqlParam>* params, QueryResult& out) {
  const bool select = starts_with_select(sql);
  if (!params && select) {
    std::unique_ptr<sql::Statement> statement(connection.createStatement());
    std::unique_ptr<sql::ResultSet> result(statement->executeQuery(sql));
    read_rows(*result, false, out);
    return;
  }
  std::unique_ptr<sql::PreparedStatement> statement(connection.prepareStatement(sql));
  if (params) bind_parameters(*statement, *params);
  if (select) {
    std::unique_ptr<sql::ResultSet> result(statement->executeQuery());
    read_rows(*result, true, out);
    return;
  }
  out.affected = static_cast<int64_t>(statement->executeUpdate());
}

}  // namespace

DbStatus mysql_open_connection(const DbLogin& login, int64_t& id) {
  std::unique_ptr<sql::Connection> connection;
  try {
    connection.reset(
        driver()->connect("tcp://" + login.host + ":" + login.port, login.user, login.password));
    connection->setSchema(login.database);
  } catch (const std::exception& e) {
    close_quietly(std::move(connection));
    return connector_error(without_secret(e.what(), login.password));
  }
  auto record = std::make_shared<ConnectionRecord>();
  record->connection = std::move(connection);
  ConnectionTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  id = t.records.empty() ? 0 : t.records.rbegin()->first + 1;
  t.records.emplace(id, std::move(record));
  return {};
}

DbStatus mysql_run_query(int64_t id, const std::string& sql, const std::vector<SqlParam>* params,
                         QueryResult& out) {
  RecordPtr record = find_record(id);
  if (!record) return no_connection();
  std::lock_guard<std::mutex> guard(record->lock);
  if (!record->connection) return no_connection();
  try {
    run_on(*record->connection, sql, params, out);
  } catch (const std::exception& e) {
    return connector_error(e.what());
  }
  return {};
}

DbStatus mysql_close_connection(int64_t id, bool& closed) {
  RecordPtr record = find_record(id);
  if (!record) return no_connection();
  std::unique_ptr<sql::Connection> connection;
  {
    std::lock_guard<std::mutex> guard(record->lock);
    connection = std::move(record->connection);
  }
  {
    ConnectionTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.records.find(id);
    if (it != t.records.end() && it->second == record) t.records.erase(it);
  }
  closed = connection != nullptr;
  close_quietly(std::move(connection));
  return {};
}

void close_all_connections() {
  std::map<int64_t, RecordPtr> open;
  {
    ConnectionTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    open.swap(t.records);
  }
  for (auto& entry : open) {
    std::lock_guard<std::mutex> guard(entry.second->lock);
    close_quietly(std::move(entry.second->connection));
  }
}

}  // namespace qv::network
