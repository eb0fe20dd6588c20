// The logger: dated diagnostic records about the interpreter's own work,
// written when their level reaches the fixed threshold (info).
#pragma once

#include <string>

namespace qv {

enum LogLevel { kTrace = 0, kDebug = 1, kInfo = 2, kWarn = 3, kError = 4, kFatal = 5 };

inline constexpr int kLogThreshold = kInfo;

inline bool log_enabled(int level) { return level >= kLogThreshold; }
void write_log(const std::string& message, int level);
// Callers pass the finished message; a disabled level costs one comparison.
inline void log(const std::string& message, int level) {
  if (level < kLogThreshold) return;
  write_log(message, level);
}

}  // namespace qv
