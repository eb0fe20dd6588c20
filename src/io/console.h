// Writing to the console: the one writer of standard output that every layer
// may use (script output, logger records, dumps, reports), and the loop that
// writes a whole text to a file descriptor.
#pragma once

#include <string>

namespace qv {

// Writes the bytes to standard output in one write and flushes. When
// standard output refuses them, the process ends: quietly for a reader that
// went away, else with a line on standard error and status 1.
void console_write(const std::string& text);
// Writes all the bytes to the file descriptor, however many writes it takes;
// gives 0, or the error of the write that failed.
int write_fully(int fd, const std::string& text);

}  // namespace qv
