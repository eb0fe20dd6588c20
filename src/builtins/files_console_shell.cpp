// The file, console and shell builtins: reading, creating, appending to,
// testing and deleting files, creating directories, reading a line of
// standard input and running a command under /bin/sh with its output captured.
//
// Writes to a file are serialised by an exclusive whole-file lock so that
// script threads, and other processes that take the same lock, never
// interleave within one write. The cross-process lock is an advisory record
// lock (boost::interprocess::file_lock), which the kernel grants per process:
// two threads of one process would both "hold" it. So a process-wide mutex,
// chosen by the file's identity, is taken first and the file lock second.
#include "builtins/files_console_shell.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/sync/file_lock.hpp>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <system_error>

#include "builtins/builtin_support.h"
#include "io/console.h"
#include "io/source_file.h"
#include "value/exceptions.h"

extern char** environ;

namespace qv {

namespace fs = std::filesystem;

namespace {

// The file builtins report their failures without a position: the error
// belongs to the path, not to the call, and passes the dispatcher unchanged.
[[noreturn]] void io_error(const std::string& message) {
  throw QuelvarException(make_exception("IOErrorException", message));
}

std::string reason(int err) { return std::strerror(err); }

// True when the path names anything at all (following symbolic links). A
// test the system cannot answer (a directory without search permission, a
// name too long) is an error, not a "no".
bool path_exists(const std::string& path) {
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  if (ec && st.type() != fs::file_type::not_found)
    io_error("Cannot access path " + path + ": " + ec.message());
  return st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
}

// The exclusive whole-file lock: the process-wide stripe mutex for the file,
// then the advisory lock on the whole file, taken by waiting. Throws
// IOErrorException when the lock cannot be opened.
class WholeFileLock {
 public:
  // A file replaced while this lock was awaited (a replacing file_write
  // renames a new file over the path) is not the file at the path any more:
  // the lock is then taken again, on the file that is.
  explicit WholeFileLock(const std::string& path) {
    while (true) {
      const FileId before = id_of(path);
      stripe_ = &stripe_for(before, path);
      try {
        file_lock_ = boost::interprocess::file_lock(path.c_str());
        file_lock_.lock();
      } catch (const boost::interprocess::interprocess_exception& e) {
        stripe_->unlock();
        io_error("Cannot lock file " + path + ": " + e.what());
      }
      if (id_of(path) == before) return;
      file_lock_.unlock();
      stripe_->unlock();
    }
  }
  ~WholeFileLock() {
    try {
      file_lock_.unlock();
    } catch (...) {
      // The descriptor is closed right after; the kernel drops the lock then.
    }
    stripe_->unlock();
  }
  WholeFileLock(const WholeFileLock&) = delete;
  WholeFileLock& operator=(const WholeFileLock&) = delete;

 private:
  // Device and inode of the file at the path; zero when there is none.
  struct FileId {
    unsigned long long dev = 0, ino = 0;
    bool operator==(const FileId&) const = default;
  };
  static FileId id_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
  }

  // Files are told apart by device and inode, so two spellings of one path
  // share their mutex; a fixed set of stripes keeps the table bounded.
  static std::mutex& stripe_for(const FileId& id, const std::string& path) {
    static std::array<std::mutex, 64> stripes;
    size_t h = id.ino != 0 ? std::hash<unsigned long long>()(id.ino ^ (id.dev << 32))
                           : std::hash<std::string>()(path);
    std::mutex& m = stripes[h % stripes.size()];
    m.lock();
    return m;
  }

  std::mutex* stripe_ = nullptr;
  boost::interprocess::file_lock file_lock_;
};

// Creates the directory part of the path (everything before its last "/")
// with every missing directory above it. True when it exists afterwards.
bool ensure_parent_directories(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return true;
  std::string dir = path.substr(0, slash);
  if (dir.empty()) return true;  // the root
  std::error_code ec;
  fs::create_directories(dir, ec);
  return fs::is_directory(dir, ec);
}

// Creates the file (and its directories) when it is missing; an existing
// file is left as it is. True when the file exists afterwards.
bool create_if_missing(const std::string& path) {
  if (!ensure_parent_directories(path)) return false;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Creates the file (and its directories) or empties it. True when the file
// exists and is empty afterwards.
bool create_or_truncate(const std::string& path) {
  if (!create_if_missing(path)) return false;
  try {
    WholeFileLock lock(path);
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  } catch (const QuelvarException&) {
    return false;
  }
}

// Appends the text under the whole-file lock. False when the path does not
// exist; a file that exists but cannot be locked or written raises
// IOErrorException.
bool append_locked(const std::string& path, const std::string& text) {
  if (!path_exists(path)) return false;
  WholeFileLock lock(path);
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) io_error("Cannot write file " + path + ": " + reason(errno));
  // Under the lock no other writer appends, so the file's end now is where
  // this text starts. A text that cannot be written whole (a full disk, a
  // file-size limit) is taken back, so the file never keeps part of it.
  struct stat before {};
  const bool have_start = ::fstat(fd, &before) == 0;
  int err = write_fully(fd, text);
  bool ok = err == 0;
  if (!ok && have_start) (void)!::ftruncate(fd, before.st_size);
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) io_error("Cannot write file " + path + ": " + reason(err));
  return true;
}

// Replaces the file's content with the text as one step, under the
// whole-file lock: the text is written to a new file in the same folder,
// flushed to the disk, given the old file's permissions and renamed over the
// path. A process killed at any moment leaves the file with its old content
// or the whole new one, never a mixture (at worst a stray temporary file
// beside it). The file must exist (it carries the lock).
void replace_locked(const std::string& path, const std::string& text) {
  WholeFileLock lock(path);
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = folder + "." + name + ".qvtmp-XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) io_error("Cannot write file " + path + ": " + reason(errno));
  struct stat old {};
  int err = write_fully(fd, text);
  bool ok = err == 0;
  if (ok && ::stat(path.c_str(), &old) == 0) (void)!::fchmod(fd, old.st_mode & 07777);
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    err = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    io_error("Cannot write file " + path + ": " + reason(err));
  }
}

}  // namespace

Mixed qv_file_read(const Mixed& args) {
  require_args(args, 1);
  std::string path = arg_text(args, 0);
  try {
    return Mixed(read_source_file(path));
  } catch (const std::exception&) {
    io_error("Cannot open file");
  }
}

Mixed qv_file_init(const Mixed& args) {
  require_args(args, 1);
  if (!create_or_truncate(arg_text(args, 0))) io_error("Cannot create file");
  return Mixed(true);
}

// Appends; a file that is missing is created first. Text that cannot be
// written raises instead of being dropped silently. The missing file is only
// created, never emptied: another writer (a thread, another process) may
// have created it since the test and appended to it already. With a true
// third argument the text replaces the file's content instead, in one step.
Mixed qv_file_write(const Mixed& args) {
  require_args(args, 2);
  std::string path = arg_text(args, 0);
  if (!path_exists(path)) create_if_missing(path);
  if (arg_count(args) >= 3 && arg(args, 2).truth()) {
    replace_locked(path, arg_text(args, 1));
    return Mixed(true);
  }
  if (!append_locked(path, arg_text(args, 1))) io_error("Cannot write file " + path);
  return Mixed(true);
}

Mixed qv_file_exists(const Mixed& args) {
  require_args(args, 1);
  return Mixed(path_exists(arg_text(args, 0)));
}

// Recursive unless argument 1 is given and false; an existing directory is
// no failure.
Mixed qv_mkdir(const Mixed& args) {
  require_args(args, 1);
  std::string path = arg_text(args, 0);
  bool recursive = arg_count(args) < 2 || arg(args, 1).truth();
  std::error_code ec;
  if (recursive)
    fs::create_directories(path, ec);
  else
    fs::create_directory(path, ec);
  std::error_code ec2;
  if (ec || !fs::is_directory(path, ec2)) io_error("Cannot create folder");
  return Mixed(true);
}

// Removes a file, or a directory with everything below it.
Mixed qv_delete_path(const Mixed& args) {
  require_args(args, 1);
  std::error_code ec;
  std::uintmax_t removed = fs::remove_all(arg_text(args, 0).str(), ec);
  if (ec || removed == 0 || removed == static_cast<std::uintmax_t>(-1))
    io_error("Cannot delete file/folder");
  return Mixed(true);
}

namespace {
// Standard input is read by one reader at a time, so threads reading at once
// each get whole lines, and a look for its end never splits a line.
std::mutex& input_lock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

bool read_console_line(std::string& line) {
  std::lock_guard<std::mutex> guard(input_lock());
  if (!std::getline(std::cin, line)) {
    line.clear();
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool console_input_ended() {
  std::lock_guard<std::mutex> guard(input_lock());
  // Waits for the next character (or the end) when none is buffered yet.
  return std::cin.peek() == std::char_traits<char>::eof();
}

// One line of standard input without its line end ("" at the end of input).
Mixed qv_input(const Mixed&) {
  std::string line;
  read_console_line(line);
  return Mixed(std::move(line));
}

// Whether standard input is at its end: tells an empty line read by @input
// from the end of the input.
Mixed qv_input_ended(const Mixed&) { return Mixed(console_input_ended()); }

namespace {

// The two pipe ends of the parent, closed on every path out.
struct Fd {
  int fd = -1;
  ~Fd() { close(); }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Reads both pipes to their end, whichever has data, so a child that fills
// one of them is never stuck while the other is being waited on.
void drain_pipes(Fd& out, Fd& err, std::string& out_text, std::string& err_text) {
  char buf[65536];
  while (out.fd >= 0 || err.fd >= 0) {
    pollfd fds[2];
    nfds_t n = 0;
    Fd* owners[2];
    std::string* sinks[2];
    if (out.fd >= 0) {
      fds[n] = {out.fd, POLLIN, 0};
      owners[n] = &out;
      sinks[n++] = &out_text;
    }
    if (err.fd >= 0) {
      fds[n] = {err.fd, POLLIN, 0};
      owners[n] = &err;
      sinks[n++] = &err_text;
    }
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0)
        sinks[i]->append(buf, static_cast<size_t>(got));
      else if (got == 0 || errno != EINTR)
        owners[i]->close();
    }
  }
}

}  // namespace

// Runs the command text under /bin/sh -c, unchanged: running it is what this
// builtin is for. The child has no input (it reads /dev/null); its output
// and error streams are captured.
Mixed qv_shell(const Mixed& args) {
  if (arg_count(args) < 1)
    throw QvlangInnerFunctionException("FunctionParamsCountException", "shell requires 1 string");
  std::string command = arg_text(args, 0);

  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0)
    throw QvlangInnerFunctionException("IOErrorException", "Cannot start shell command: " + reason(errno));
  Fd out_r{out_pipe[0]}, out_w{out_pipe[1]};
  if (::pipe2(err_pipe, O_CLOEXEC) != 0)
    throw QvlangInnerFunctionException("IOErrorException", "Cannot start shell command: " + reason(errno));
  Fd err_r{err_pipe[0]}, err_w{err_pipe[1]};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_w.fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_w.fd, STDERR_FILENO);
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    throw QvlangInnerFunctionException("IOErrorException", "Cannot start shell command: " + reason(rc));
  // Only the child keeps the write ends, so each pipe ends when it exits.
  out_w.close();
  err_w.close();

  std::string out_text, err_text;
  drain_pipes(out_r, err_r, out_text, err_text);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  int exit_code = WIFEXITED(status)     ? WEXITSTATUS(status)
                  : WIFSIGNALED(status) ? 128 + WTERMSIG(status)  // as the shell reports it
                                        : -1;
  Mixed result;
  result.set("stdout", Mixed(std::move(out_text)));
  result.set("stderr", Mixed(std::move(err_text)));
  result.set("exit_code", Mixed(exit_code));
  return result;
}

const BuiltinTable& file_builtins() {
  static const BuiltinTable table = {
      {"input", qv_input},           {"read", qv_input},
      {"input_ended", qv_input_ended},
      {"shell", qv_shell},           {"file_read", qv_file_read},
      {"file_init", qv_file_init},   {"file_write", qv_file_write},
      {"file_exists", qv_file_exists}, {"mkdir", qv_mkdir},
      {"delete_path", qv_delete_path},
  };
  return table;
}

}  // namespace qv
