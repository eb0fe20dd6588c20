// File, console and shell builtins: files and directories in a temporary
// folder, whole-file locking under concurrent appends, standard input, and
// real /bin/sh commands.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "builtins_test_support.h"

using namespace qv;
using namespace qv::test;
namespace fs = std::filesystem;

namespace {

class FileBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qv_files_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& rel) const { return dir_ + "/" + rel; }
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
};

}  // namespace

TEST_F(FileBuiltins, WriteAppendsInitEmptiesReadReturnsContent) {
  std::string f = path("notes.txt");
  EXPECT_TRUE(call("@file_write", {f, "one\n"}).truth());
  EXPECT_TRUE(call("@file_write", {f, 2}).truth());
  EXPECT_EQ(call("@file_read", {f}).to_string(), "one\n2");
  EXPECT_TRUE(call("@file_init", {f}).truth());
  EXPECT_EQ(slurp(f), "");
  EXPECT_TRUE(call("@file_init", {path("fresh")}).truth());
  EXPECT_TRUE(fs::exists(path("fresh")));
}

TEST_F(FileBuiltins, ReadTurnsCrLfIntoLf) {
  std::ofstream(path("crlf")) << "a\r\nb\r\n";
  EXPECT_EQ(call("@file_read", {path("crlf")}).to_string(), "a\nb\n");
}

TEST_F(FileBuiltins, WriteAndInitCreateMissingDirectories) {
  EXPECT_TRUE(call("@file_write", {path("a/b/c.txt"), "x"}).truth());
  EXPECT_EQ(slurp(path("a/b/c.txt")), "x");
  EXPECT_TRUE(call("@file_init", {path("d/e/f.txt")}).truth());
  EXPECT_TRUE(fs::is_regular_file(path("d/e/f.txt")));
}

TEST_F(FileBuiltins, ErrorsAreUnpositionedIoErrors) {
  std::ofstream(path("plain")) << "x";
  struct Row {
    const char* name;
    std::vector<Mixed> args;
    const char* message_start;
  };
  const Row rows[] = {
      {"@file_read", {path("missing")}, "Cannot open file"},
      {"@file_init", {path("plain/under_a_file")}, "Cannot create file"},
      {"@file_init", {dir_}, "Cannot create file"},
      {"@file_write", {path("plain/under_a_file"), "x"}, "Cannot write file"},
      {"@file_write", {dir_, "x"}, "Cannot lock file"},
      {"@mkdir", {path("plain")}, "Cannot create folder"},
      {"@mkdir", {path("p/q/r"), false}, "Cannot create folder"},
      {"@delete_path", {path("missing")}, "Cannot delete file/folder"},
      // The system cannot answer for a name longer than it allows.
      {"@file_exists", {path(std::string(300, 'n'))}, "Cannot access path"},
      {"@file_write", {path(std::string(300, 'n')), "x"}, "Cannot access path"},
  };
  for (const Row& r : rows) {
    Raised e = raised_by([&] { call(r.name, r.args); });
    EXPECT_EQ(e.class_name, "^IOErrorException") << r.name;
    EXPECT_EQ(e.message.rfind(r.message_start, 0), 0u) << r.name << ": " << e.message;
    EXPECT_FALSE(e.positioned_at_call) << r.name;
    EXPECT_EQ(e.line, "-1") << r.name;
  }
  EXPECT_EQ(call("@file_read", {dir_}).to_string(), "");  // a directory reads as empty
}

TEST_F(FileBuiltins, ExistsMkdirAndDeletePath) {
  EXPECT_TRUE(call("@file_exists", {dir_}).truth());
  EXPECT_FALSE(call("@file_exists", {path("nothing")}).truth());

  EXPECT_TRUE(call("@mkdir", {path("a/b/c")}).truth());
  EXPECT_TRUE(fs::is_directory(path("a/b/c")));
  EXPECT_TRUE(call("@mkdir", {path("a/b/c")}).truth());       // existing: fine
  EXPECT_TRUE(call("@mkdir", {path("a/b/d"), false}).truth());  // parent exists
  EXPECT_TRUE(call("@mkdir", {path("a/b/e/"), true}).truth());

  std::ofstream(path("a/b/c/file")) << "x";
  EXPECT_TRUE(call("@delete_path", {path("a")}).truth());
  EXPECT_FALSE(fs::exists(path("a")));
}

TEST_F(FileBuiltins, MissingArgumentIsAnElementError) {
  EXPECT_EQ(internal_error_of([] { call("@file_read"); }), "Element not exist s: 0");
  EXPECT_EQ(internal_error_of([&] { call("@file_write", {path("x")}); }), "Element not exist s: 1");
}

// Threads of this process and a second process append large texts to one
// file at once; every text must arrive whole.
TEST_F(FileBuiltins, ConcurrentAppendsNeverInterleave) {
  const std::string f = path("shared.log");
  const size_t piece = 100000;
  const int per_writer = 20;
  auto writer = [&](char c) {
    for (int i = 0; i < per_writer; ++i) call("@file_write", {f, std::string(piece, c) + "\n"});
  };
  call("@file_init", {f});
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    writer('z');
    ::_exit(0);
  }
  std::thread a(writer, 'a'), b(writer, 'b');
  a.join();
  b.join();
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::istringstream lines(slurp(f));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    ASSERT_EQ(line.size(), piece);
    EXPECT_EQ(line.find_first_not_of(line[0]), std::string::npos) << "interleaved at line " << count;
  }
  EXPECT_EQ(count, 3 * per_writer);
}

TEST(ConsoleInput, ReadsLinesWithoutLineEndsThenEmptyAtEnd) {
  std::istringstream fake("first\r\nsecond\nlast");
  std::streambuf* saved = std::cin.rdbuf(fake.rdbuf());
  std::vector<std::string> got;
  for (int i = 0; i < 4; ++i) got.push_back(call(i % 2 ? "@read" : "@input", {"ignored"}).to_string());
  std::cin.rdbuf(saved);
  std::cin.clear();
  EXPECT_EQ(got, (std::vector<std::string>{"first", "second", "last", ""}));
}

namespace {
// Descriptors of this process: all of them, or only those a child inherits.
int open_descriptor_count(bool inheritable_only = false) {
  int n = 0;
  DIR* d = ::opendir("/proc/self/fd");
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    int fd = std::atoi(e->d_name);
    if (fd == ::dirfd(d)) continue;
    if (!inheritable_only || (fd > 2 && !(::fcntl(fd, F_GETFD) & FD_CLOEXEC))) ++n;
  }
  ::closedir(d);
  return n;
}
}  // namespace

TEST(Shell, CapturesBothStreamsAndExitCode) {
  Mixed r = call("@shell", {"printf 'out\\n'; printf 'err' >&2; exit 3"});
  std::vector<std::string> keys;
  for (const Entry& e : r.items()) keys.push_back(e.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"stdout", "stderr", "exit_code"}));
  EXPECT_EQ(r.get("stdout").to_string(), "out\n");
  EXPECT_EQ(r.get("stderr").to_string(), "err");
  EXPECT_TRUE(r.get("exit_code").is_number());
  EXPECT_EQ(r.get("exit_code").number(), 3);
}

TEST(Shell, UnknownCommandStillGivesAResult) {
  Mixed r = call("@shell", {"no_such_command_qv_test"});
  EXPECT_EQ(r.get("exit_code").number(), 127);
  EXPECT_NE(r.get("stderr").to_string(), "");
}

// The child fills the error pipe far beyond its buffer before writing any
// output: reading one pipe after the other would block both processes.
TEST(Shell, FullPipesDoNotBlockEachOther) {
  Mixed r = call("@shell", {"head -c 300000 /dev/zero | tr '\\0' e >&2; head -c 300000 /dev/zero | tr '\\0' o"});
  EXPECT_EQ(r.get("stderr").to_string().size(), 300000u);
  EXPECT_EQ(r.get("stdout").to_string().size(), 300000u);
  EXPECT_EQ(r.get("exit_code").number(), 0);
}

TEST(Shell, ChildHasNoInputAndInheritsNoPipes) {
  int before = open_descriptor_count();
  Mixed r = call("@shell", {"cat; ls /proc/self/fd | wc -l"});
  EXPECT_EQ(open_descriptor_count(), before);
  // ls sees 0, 1, 2, its own directory descriptor and whatever this process
  // itself inherited from its parent: none of the builtin's pipes.
  EXPECT_EQ(r.get("stdout").to_string(), std::to_string(4 + open_descriptor_count(true)) + "\n");
}

TEST(Shell, KilledChildReportsSignalAsExitCode) {
  EXPECT_EQ(call("@shell", {"kill -9 $$"}).get("exit_code").number(), 137);
}

TEST(Shell, MissingCommandIsAParamsCountError) {
  Raised e = raised_by([] { call("@shell"); });
  EXPECT_EQ(e.class_name, "^FunctionParamsCountException");
  EXPECT_EQ(e.message, "shell requires 1 string");
  EXPECT_TRUE(e.positioned_at_call);
}

// A write that fails part-way (here at the process's file-size limit) leaves
// the file as it was before the call, and the failure is reported.
TEST_F(FileBuiltins, FailedWriteLeavesNoPartOfItsText) {
  const std::string f = path("limited.txt");
  call("@file_write", {f, "kept\n"});
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Raised e = raised_by([&] { call("@file_write", {f, std::string(10000, 'x')}); });
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, saved_handler);
  EXPECT_EQ(e.class_name, "^IOErrorException");
  EXPECT_EQ(e.message.rfind("Cannot write file", 0), 0u) << e.message;
  const std::string content = slurp(f);
  EXPECT_EQ(content.size(), 5u);
  EXPECT_EQ(content.substr(0, 5), "kept\n");
}

// Writers that find a file missing at the same moment each create it; none
// may empty it after another has appended (that loses the other's text).
TEST_F(FileBuiltins, SimultaneousFirstWritesToANewFileAreAllKept) {
  const int writers = 4;
  for (int round = 0; round < 40; ++round) {
    const std::string f = path("new" + std::to_string(round));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < writers; ++t)
      threads.emplace_back([&] {
        ready.fetch_add(1);
        while (ready.load() < writers) std::this_thread::yield();
        call("@file_write", {f, "line\n"});
      });
    for (std::thread& t : threads) t.join();
    ASSERT_EQ(slurp(f).size(), 5u * writers) << "round " << round;
  }
}
