// The database builtins against the local MariaDB server
// (tests/services/mysql.sh): connection ids, selects and updates, errors with
// their prefixes, bound parameters, and connections shared between threads.
// Skipped when the service's settings are not in the environment. Each test
// runs in a process of its own and uses tables of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "builtins/network_module.h"
#include "network_test_support.h"
#include "value/language.h"

using namespace qv;
using namespace qv::test;

namespace {

// TearDown closes every connection, so each test starts with no open ids, and its first connect()
// is expected to return 0.
class NetworkMysql : public ::testing::Test {
 protected:
  void SetUp() override {
    if (env("QV_TEST_MYSQL_PORT").empty()) GTEST_SKIP() << "MariaDB test service not running";
  }
  void TearDown() override { close_all_connections(); }

  // Passes the port as text, while connect() passes it as a number, so both forms are exercised.
  // Port, password and database are the caller's, which lets tests aim at a closed port, a wrong
  // password or a missing database.
  static std::vector<Mixed> connect_args(const std::string& port, const std::string& password,
                                         const std::string& db) {
    return {Mixed(env("QV_TEST_MYSQL_HOST")), Mixed(port), Mixed(env("QV_TEST_MYSQL_USER")),
            Mixed(password), Mixed(db)};
  }
  // A non-numeric id only records a failure; the value is still cast and returned.
  static int connect() {
    Mixed id = call("@mysql_connect",
                    {Mixed(env("QV_TEST_MYSQL_HOST")), Mixed(std::stod(env("QV_TEST_MYSQL_PORT"))),
                     Mixed(env("QV_TEST_MYSQL_USER")), Mixed(env("QV_TEST_MYSQL_PASSWORD")),
                     Mixed(env("QV_TEST_MYSQL_DB"))});
    EXPECT_TRUE(id.is_number());
    return static_cast<int>(id.number());
  }
  // Without a parameter list, the SQL text is sent as it is.
  static Mixed query(int id, const std::string& sql) {
    return call("@mysql_query", {Mixed(id), Mixed(sql)});
  }
  // The third argument is the list of values bound to the statement's ? placeholders in order.
  static Mixed query(int id, const std::string& sql, const Mixed& params) {
    return call("@mysql_query", {Mixed(id), Mixed(sql), params});
  }
};

// The MysqlException message of running fn, or "<none>".
template <typename Fn>
std::string mysql_error(Fn fn) {
  Raised r = raised_by(fn);
  if (r.class_name.empty()) return "<none>";
  EXPECT_EQ(r.class_name, "^MysqlException");
  EXPECT_TRUE(r.positioned_at_call);
  return r.message;
}

// rfind(prefix, 0) only looks for a match at position 0, so this is a plain starts-with test.
bool starts_with(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

// Ids follow the largest open id. With 0 and 1 open after closing 2, the next id is 2 again. With
// 0 and 2 open after closing 1, it is 3.
TEST_F(NetworkMysql, ConnectionIdsAndTheirReuse) {
  EXPECT_EQ(connect(), 0);
  EXPECT_EQ(connect(), 1);
  EXPECT_EQ(connect(), 2);
  EXPECT_TRUE(call("@mysql_close", {Mixed(2)}).truth());
  EXPECT_EQ(connect(), 2);  // the largest id was closed: it comes back
  EXPECT_TRUE(call("@mysql_close", {Mixed(1)}).truth());
  EXPECT_EQ(connect(), 3);  // a gap below the largest id is not filled
  EXPECT_EQ(query(3, "SELECT 3 AS n").get("0").get("n").to_string(), "3");

  // Ids are read from the argument's text.
  EXPECT_TRUE(call("@mysql_close", {Mixed("3 apples")}).truth());
  EXPECT_EQ(query(0, "select 'still open' AS s").get("0").get("s").to_string(), "still open");

  // After close_all_connections no id is open, queries fail, and numbering restarts at 0.
  close_all_connections();
  EXPECT_EQ(mysql_error([] { query(0, "SELECT 1"); }), "no connection");
  EXPECT_EQ(connect(), 0);
}

// Id 7 was never handed out. A closed id behaves the same way, for queries and for a second close.
TEST_F(NetworkMysql, UnknownIdsRaiseNoConnection) {
  int id = connect();
  EXPECT_EQ(mysql_error([] { query(7, "SELECT 1"); }), "no connection");
  EXPECT_EQ(mysql_error([] { call("@mysql_close", {Mixed(7)}); }), "no connection");
  EXPECT_TRUE(call("@mysql_close", {Mixed(id)}).truth());
  EXPECT_EQ(mysql_error([&] { query(id, "SELECT 1"); }), "no connection");
  EXPECT_EQ(mysql_error([&] { call("@mysql_close", {Mixed(id)}); }), "no connection");
}

// Leading whitespace and mixed case still count as a select returning rows. Every value arrives as
// a string, NULL as an empty string, and keys follow the column order.
TEST_F(NetworkMysql, SelectRowsAreStringsByLabel) {
  int id = connect();
  Mixed rows = query(id, "  \n SeLeCt 1 AS one, 'x' AS two, NULL AS three, 2.5 AS four  ");
  ASSERT_EQ(rows.size(), 1u);
  const Mixed& row = rows.get("0");
  std::string keys;
  for (const Entry& e : row.items()) {
    keys += e.key + ",";
    EXPECT_TRUE(e.value.is_string()) << e.key;
  }
  EXPECT_EQ(keys, "one,two,three,four,");
  EXPECT_EQ(row.get("one").to_string(), "1");
  EXPECT_EQ(row.get("two").to_string(), "x");
  EXPECT_EQ(row.get("three").to_string(), "");
  EXPECT_EQ(row.get("four").to_string(), "2.5");

  // Rows in the server's order; a repeated label keeps its place and takes
  // the later column's value.
  Mixed ordered = query(id, "select n, n * 10 AS n from (select 1 AS n union all select 2 "
                            "union all select 3) AS t order by n desc");
  ASSERT_EQ(ordered.size(), 3u);
  EXPECT_EQ(ordered.get("0").size(), 1u);
  EXPECT_EQ(ordered.get("0").get("n").to_string(), "30");
  EXPECT_EQ(ordered.get("2").get("n").to_string(), "10");

  // A select matching nothing gives an empty list, not a count.
  EXPECT_EQ(query(id, "SELECT 1 FROM DUAL WHERE 1 = 0").size(), 0u);
}

// Statements other than selects return a number, the count of rows actually changed. Repeating the
// update finds its rows already 'z', so it reports 0.
TEST_F(NetworkMysql, UpdatesGiveAffectedRowCounts) {
  int id = connect();
  query(id, "DROP TABLE IF EXISTS t_counts");
  query(id, "CREATE TABLE t_counts (k INT PRIMARY KEY, v VARCHAR(20))");
  struct Row { const char* sql; const char* count; };
  const Row rows[] = {
      {"INSERT INTO t_counts VALUES (1, 'a'), (2, 'b'), (3, 'c')", "3"},
      {"  update t_counts SET v = 'z' WHERE k >= 2", "2"},
      {"UPDATE t_counts SET v = 'z' WHERE k >= 2", "0"},  // nothing changed
      {"DELETE FROM t_counts WHERE k = 1", "1"},
  };
  for (const Row& r : rows) {
    Mixed count = query(id, r.sql);
    EXPECT_TRUE(count.is_number()) << r.sql;
    EXPECT_EQ(count.to_string(), r.count) << r.sql;
  }
  EXPECT_EQ(query(id, "SELECT COUNT(*) AS c FROM t_counts").get("0").get("c").to_string(), "2");
}

// Both a syntax error and a missing table are reported as the prefix followed by the server's own
// text.
TEST_F(NetworkMysql, QueryErrorsCarryTheirPrefix) {
  int id = connect();
  const std::string prefix = "Error when executing mysql query: ";
  std::string select_error = mysql_error([&] { query(id, "SELECT FROM WHERE"); });
  EXPECT_TRUE(starts_with(select_error, prefix)) << select_error;
  EXPECT_NE(select_error.find("SQL syntax"), std::string::npos) << select_error;
  std::string update_error = mysql_error([&] { query(id, "UPDATE no_such_table SET a = 1"); });
  EXPECT_TRUE(starts_with(update_error, prefix)) << update_error;
  EXPECT_NE(update_error.find("no_such_table"), std::string::npos) << update_error;
  // The connection stays usable after an error.
  EXPECT_EQ(query(id, "SELECT 1 AS ok").get("0").get("ok").to_string(), "1");
}

// Three causes of failure: a closed port, a wrong password built from the real one, and a missing
// database. Each message must carry the prefix and more text after it, but never the password that
// was used.
TEST_F(NetworkMysql, ConnectErrorsCarryTheirPrefixAndNeverThePassword) {
  const std::string prefix = "Cannot connect to mysql server: ";
  const std::string port = env("QV_TEST_MYSQL_PORT");
  const std::string password = env("QV_TEST_MYSQL_PASSWORD");
  const std::string wrong = "Wr0ng-Secret-" + password;
  struct Row { std::vector<Mixed> args; std::string secret; };
  const Row rows[] = {
      {connect_args(std::to_string(closed_port()), password, "qv_test"), password},
      {connect_args(port, wrong, env("QV_TEST_MYSQL_DB")), wrong},
      {connect_args(port, password, "no_such_database"), password},
  };
  for (const Row& r : rows) {
    std::string message = mysql_error([&] { call("@mysql_connect", r.args); });
    EXPECT_TRUE(starts_with(message, prefix)) << message;
    EXPECT_GT(message.size(), prefix.size()) << "the connector's own text is missing";
    EXPECT_EQ(message.find(r.secret), std::string::npos) << message;
  }

  // Failed connects take no id.
  EXPECT_EQ(connect(), 0);
}

// The language file maps both prefixes to local texts. The directive must sit on the second line
// of the script text. The tables are reset and the file removed before the checks, so later tests
// see the canonical texts whatever the checks find.
TEST_F(NetworkMysql, ErrorPrefixesFollowTheLanguageFile) {
  const auto file = std::filesystem::path(::testing::TempDir()) / "qv_network_language.txt";
  std::ofstream(file, std::ios::binary) << "Cannot connect to mysql server: =Keine Verbindung: \n"
                                           "Error when executing mysql query: =Abfragefehler: \n";
  apply_language_directive("# script\n#language_file " + file.string() + "\n");
  int id = connect();
  std::string query_error = mysql_error([&] { query(id, "SELEC 1"); });
  std::string connect_error = mysql_error([] {
    call("@mysql_connect", connect_args(std::to_string(closed_port()),
                                       env("QV_TEST_MYSQL_PASSWORD"), "qv_test"));
  });
  apply_language_directive("");
  std::filesystem::remove(file);
  EXPECT_TRUE(starts_with(query_error, "Abfragefehler: ")) << query_error;
  EXPECT_TRUE(starts_with(connect_error, "Keine Verbindung: ")) << connect_error;
  // The connector's own text stays as it is.
  EXPECT_NE(query_error.find("SQL syntax"), std::string::npos) << query_error;
}

// Quotes, semicolons and SQL words must arrive as data, and 1.5e-7 must survive exactly. true is
// stored as 1, and an empty value as NULL.
TEST_F(NetworkMysql, BoundParametersAreStoredVerbatim) {
  int id = connect();
  query(id, "DROP TABLE IF EXISTS t_binding");
  query(id, "CREATE TABLE t_binding (s VARCHAR(200), n DOUBLE, b TINYINT, z VARCHAR(10) NULL)");
  // Values that would change the statement if pasted into it, and numbers
  // that a fixed six-decimal text would spoil.
  struct Row { std::string s; double n; };
  const Row rows[] = {
      {"O'Brien'); DROP TABLE t_binding; --", 2.5},
      {"a \"quoted\" \\ back\\slash; SELECT 1;", 1.5e-7},
      {"' OR '1'='1", -3},
  };
  for (const Row& r : rows)
    EXPECT_EQ(query(id, "INSERT INTO t_binding (s, n, b, z) VALUES (?, ?, ?, ?)",
                    list({Mixed(r.s), Mixed(r.n), Mixed(true), Mixed()}))
                  .to_string(),
              "1");
  for (const Row& r : rows) {
    Mixed found = query(id, "  select s, n, b, z IS NULL AS z_null FROM t_binding WHERE s = ?",
                        list({Mixed(r.s)}));
    ASSERT_EQ(found.size(), 1u) << r.s;
    const Mixed& row = found.get("0");
    EXPECT_EQ(row.get("s").to_string(), r.s);
    // The number read back is compared exactly, so a rounded text would fail, for example 0.000000
    // for 1.5e-7.
    EXPECT_EQ(std::stod(row.get("n").to_string()), r.n) << row.get("n").to_string();
    EXPECT_EQ(row.get("b").to_string(), "1");
    EXPECT_EQ(row.get("z_null").to_string(), "1");
  }
  EXPECT_EQ(query(id, "SELECT n FROM t_binding WHERE n > ?", list({Mixed(0)})).get("0").get("n")
                .to_string(),
            "2.5");
  EXPECT_EQ(query(id, "SELECT COUNT(*) AS c FROM t_binding").get("0").get("c").to_string(), "3");
  // Only the second row's s begins with "a ", so exactly one row is changed.
  EXPECT_EQ(query(id, "UPDATE t_binding SET n = ? WHERE s LIKE ?", list({Mixed(7), Mixed("a %")}))
                .to_string(),
            "1");

  const std::string prefix = "Error when executing mysql query: ";
  // Too few values for the placeholders and a nested list as a value both fail as query errors. A
  // parameter that is not a list only has to raise something.
  std::string wrong_count =
      mysql_error([&] { query(id, "SELECT ? AS a, ? AS b", list({Mixed(1)})); });
  EXPECT_TRUE(starts_with(wrong_count, prefix)) << wrong_count;
  std::string nested =
      mysql_error([&] { query(id, "SELECT ? AS a", list({list({Mixed(1)})})); });
  EXPECT_TRUE(starts_with(nested, prefix)) << nested;
  EXPECT_NE(mysql_error([&] { query(id, "SELECT ? AS a", Mixed("1")); }), "<none>");
}

// Each thread checks every result against its own tag. The differing CONNECTION_ID values at the
// end show that the two ids are separate server sessions.
TEST_F(NetworkMysql, TwoThreadsOnTwoConnections) {
  int a = connect();
  int b = connect();
  std::atomic<int> wrong{0};
  auto work = [&](int id, const std::string& tag) {
    for (int i = 0; i < 40; ++i) {
      std::string expected = tag + std::to_string(i);
      Mixed rows = query(id, "SELECT '" + expected + "' AS v, CONNECTION_ID() AS c");
      if (rows.get("0").get("v").to_string() != expected) ++wrong;
    }
  };
  std::thread ta(work, a, "a");
  std::thread tb(work, b, "b");
  ta.join();
  tb.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_NE(query(a, "SELECT CONNECTION_ID() AS c").get("0").get("c").to_string(),
            query(b, "SELECT CONNECTION_ID() AS c").get("0").get("c").to_string());
}

// The 300 ms wait after the start flag gives the one-second query time to be running when the
// close is called. The close must still return true, and the running query must finish with its
// result.
TEST_F(NetworkMysql, OneConnectionSharedByThreads) {
  // Queries on one connection take turns, and a close waits for the query
  // that runs.
  int id = connect();
  std::atomic<int> wrong{0};
  auto work = [&](const std::string& tag) {
    for (int i = 0; i < 40; ++i) {
      std::string expected = tag + std::to_string(i);
      if (query(id, "SELECT '" + expected + "' AS v").get("0").get("v").to_string() != expected)
        ++wrong;
    }
  };
  std::thread t1(work, "x"), t2(work, "y"), t3(work, "z");
  t1.join();
  t2.join();
  t3.join();
  EXPECT_EQ(wrong.load(), 0);

  std::atomic<bool> started{false};
  std::string slow_result;
  std::thread slow([&] {
    started = true;
    slow_result = query(id, "SELECT SLEEP(1) AS s, 'done' AS d").get("0").get("d").to_string();
  });
  while (!started) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(call("@mysql_close", {Mixed(id)}).truth());
  slow.join();
  EXPECT_EQ(slow_result, "done");
}

// Four threads each connect and close eight times. The tag * 100 + i values keep every expected
// result distinct. The final connect() returning 0 shows that every id was released.
TEST_F(NetworkMysql, ConnectsAndClosesFromManyThreads) {
  std::atomic<int> wrong{0};
  auto work = [&](int tag) {
    for (int i = 0; i < 8; ++i) {
      int id = connect();
      std::string expected = std::to_string(tag * 100 + i);
      if (query(id, "SELECT " + expected + " AS v").get("0").get("v").to_string() != expected)
        ++wrong;
      if (!call("@mysql_close", {Mixed(id)}).truth()) ++wrong;
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(work, t);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(connect(), 0);  // every connection was closed and forgotten
}
