// The qvlang executable: `qvlang [script.qvc [args...]]`, and
// `qvlang --check FILE...` to check scripts without running them.
#include <cstring>
#include <string>
#include <vector>

#include "driver/check.h"
#include "driver/driver.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--check") == 0)
    return qv::run_check(std::vector<std::string>(argv + 2, argv + argc));
  return qv::run_main(argc, argv);
}
