// The qvlang executable: `qvlang [script.qvc [args...]]`.
#include "driver/driver.h"

int main(int argc, char** argv) { return qv::run_main(argc, argv); }
