// Writing log records: a line end, then "YYYY/MM/DD HH:MM:SS [level] message".
#include "io/logger.h"

#include <ctime>

#include "io/console.h"

namespace qv {

namespace {
// Maps the numbers of LogLevel to the names shown in brackets; a number outside 0 to 5 prints as
// "unknown".
const char* level_name(int level) {
  switch (level) {
    case 0: return "trace";
    case 1: return "debug";
    case 2: return "info";
    case 3: return "warn";
    case 4: return "error";
    case 5: return "fatal";
    default: return "unknown";
  }
}
}  // namespace

void write_log(const std::string& message, int level) {
  // Repeats the threshold test of log(), so that a direct call below info writes nothing.
  if (level < kLogThreshold) return;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  // The stamp is 19 characters, such as 2024/01/31 09:05:07, so 32 bytes always hold it.
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  console_write("\n");
  console_write(std::string(stamp) + " [" + level_name(level) + "] " + message);
}

}  // namespace qv
