// Console output from several threads: each console_write reaches standard
// output whole, even when it is longer than a pipe takes in one write.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "io/console.h"

using namespace qv;

TEST(ThreadConsole, ConcurrentLongWritesStayWhole) {
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 8;
  constexpr size_t kLineLength = 200 * 1024;  // several pipe buffers

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const int saved_stdout = ::dup(STDOUT_FILENO);
  ASSERT_GE(saved_stdout, 0);
  ASSERT_GE(::dup2(fds[1], STDOUT_FILENO), 0);
  ::close(fds[1]);

  std::string captured;
  std::thread reader([&] {
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) captured.append(buf, static_cast<size_t>(n));
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([t] {
      const std::string line = std::string(kLineLength, static_cast<char>('a' + t)) + "\n";
      for (int i = 0; i < kLinesEach; ++i) console_write(line);
    });
  for (auto& w : writers) w.join();
  ::dup2(saved_stdout, STDOUT_FILENO);  // closes the last write end: the reader ends
  ::close(saved_stdout);
  reader.join();
  ::close(fds[0]);

  ASSERT_EQ(captured.size(), kThreads * kLinesEach * (kLineLength + 1));
  for (size_t start = 0; start < captured.size(); start += kLineLength + 1) {
    const char c = captured[start];
    ASSERT_EQ(captured.find_first_not_of(c, start), start + kLineLength) << "line at " << start;
    ASSERT_EQ(captured[start + kLineLength], '\n');
  }
}
