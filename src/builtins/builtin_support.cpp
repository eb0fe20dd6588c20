// The limit reader the builtin families share.
#include "builtins/builtin_support.h"

#include <cerrno>
#include <cstdlib>

namespace qv {

uint64_t env_limit(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  if (!text || *text < '0' || *text > '9') return fallback;
  errno = 0;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || n == 0) return fallback;
  return n;
}

}  // namespace qv
