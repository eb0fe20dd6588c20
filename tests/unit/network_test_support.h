// Helpers for the tests of the HTTP and database builtins: reading the test
// services' settings, a port nobody listens on, and array values.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "builtins_test_support.h"
#include "value/mixed.h"

namespace qv::test {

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

// An array of values keyed "0", "1", ...
inline Mixed list(const std::vector<Mixed>& values) {
  Mixed array;
  for (const Mixed& v : values) array.push(v);
  return array;
}

}  // namespace qv::test
