// Helpers for the tests of the HTTP and database builtins: calling a builtin
// by name, reading the test services' settings, a port nobody listens on and
// the parts of a script exception.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "value/exceptions.h"
#include "value/mixed.h"

namespace qv::testing {

// Calls builtin "@name" with the arguments keyed "0", "1", ...
inline Mixed call(const std::string& name, const std::vector<Mixed>& args) {
  register_builtins();
  BuiltinFn fn = find_builtin("@" + name);
  if (!fn) throw std::runtime_error("no builtin @" + name);
  Mixed array;
  for (const Mixed& a : args) array.push(a);
  return fn(array);
}

// An environment variable set by a test service, or "" when unset.
inline std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A loopback port that nothing listens on (bound, then released).
inline int closed_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// Class name (with its caret) and message of a script exception.
inline std::string class_of(const QuelvarException& e) {
  return e.object().get("class").to_string();
}
inline std::string message_of(const QuelvarException& e) {
  return e.object().get("properties").get("$msg").to_string();
}

// An array of values keyed "0", "1", ...
inline Mixed list(const std::vector<Mixed>& values) {
  Mixed array;
  for (const Mixed& v : values) array.push(v);
  return array;
}

}  // namespace qv::testing
