// The qvlang executable and its command line (`--check` reads scripts
// without running them). Only the first argument can be
// an option, and only as one of the exact texts below; anything else (and a
// later "-v" or "-e") is a script path or a script argument. "-v" and "-h"
// are answered by the driver's start-up, as every run checks them.
#include <cstdio>
#include <string>
#include <vector>

#include "driver/check.h"
#include "driver/driver.h"
#include "io/console.h"

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (first == "--check") return qv::run_check(std::vector<std::string>(argv + 2, argv + argc));
  if (first == "--help") {
    qv::console_write(qv::help_text());
    return 0;
  }
  if (first == "--version") {
    qv::console_write(std::string(qv::kVersion) + "\n");
    return 0;
  }
  if (first == "-e") {
    if (argc < 3) {
      std::fputs("qvlang: -e needs the code to run (qvlang --help)\n", stderr);
      return 2;
    }
    return qv::run_main(qv::Launch::kCode, argc, argv);
  }
  if (first == "-") return qv::run_main(qv::Launch::kStdin, argc, argv);
  if (first == "-i") return qv::run_main(qv::Launch::kSession, argc, argv);
  return qv::run_main(qv::Launch::kScriptFile, argc, argv);
}
