// The script-test runner: runs one .qvc case with qvlang and compares its
// standard output and exit status with the expectations written inside it.
//
// A case states what it expects in comment lines (anywhere in the script,
// usually at its end so they do not move the positions the script reports):
//
//   # expect: text         one expected output line: "text" and a line feed
//   # expect-noeol: text   output that ends without a line feed (last one)
//   # status: N            expected exit status (default 0)
//   # args: a b c          script arguments after the script path
//   # cmdline: -v x        the whole command line instead of the script path
//                          and args ({script} stands for the script's name)
//
// In args and cmdline a part in single quotes keeps its blanks: -e '@echo 1'.
//   # stdin: text          one line fed to standard input
//   # stderr: text         one expected line of standard error; when a case
//                          has any, its standard error must match them all
//                          exactly (otherwise standard error is not compared)
//   # requires: NAME       skip (exit 77) unless environment variable NAME is set
//   # env: NAME=value      set an environment variable for this run (a bound
//                          lowered so that a case stays quick, for example)
//
// In args and cmdline, {env:NAME} stands for the value of environment
// variable NAME (ports of the test services, for example).
//
// qvlang runs in the script's own folder with the script's file name as its
// path, so relative fixture paths and reported paths do not depend on where
// the build lives. Usage: qv_script_runner <qvlang> <script.qvc>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Case {
  std::string expected;
  int status = 0;
  std::vector<std::string> args;
  bool has_cmdline = false;
  std::vector<std::string> cmdline;
  std::string stdin_text;
  bool has_stderr = false;
  std::string expected_err;
  std::vector<std::string> requires_env;
  std::vector<std::string> env;  // NAME=value
};

// Words split at blanks; a part in single quotes keeps its blanks ('' is an
// empty word), so a one-line script can be one argument.
std::vector<std::string> split_words(const std::string& s) {
  std::vector<std::string> out;
  std::string w;
  bool in_word = false, quoted = false;
  for (char ch : s) {
    if (ch == '\'') {
      quoted = !quoted;
      in_word = true;
    } else if (!quoted && (ch == ' ' || ch == '\t')) {
      if (in_word) out.push_back(w);
      w.clear();
      in_word = false;
    } else {
      w += ch;
      in_word = true;
    }
  }
  if (in_word) out.push_back(w);
  return out;
}

bool take(const std::string& line, const std::string& prefix, std::string& rest) {
  if (line.rfind(prefix, 0) != 0) return false;
  rest = line.substr(prefix.size());
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  return true;
}

Case read_case(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Case c;
  std::string line, rest;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    line = line.substr(start);
    if (take(line, "# expect-noeol:", rest)) c.expected += rest;
    else if (take(line, "# expect:", rest)) c.expected += rest + "\n";
    else if (take(line, "# status:", rest)) c.status = std::atoi(rest.c_str());
    else if (take(line, "# args:", rest)) c.args = split_words(rest);
    else if (take(line, "# cmdline:", rest)) {
      c.has_cmdline = true;
      c.cmdline = split_words(rest);
    } else if (take(line, "# stdin:", rest)) c.stdin_text += rest + "\n";
    else if (take(line, "# stderr:", rest)) {
      c.has_stderr = true;
      c.expected_err += rest + "\n";
    }
    else if (take(line, "# requires:", rest)) c.requires_env.push_back(rest);
    else if (take(line, "# env:", rest)) c.env.push_back(rest);
  }
  return c;
}

// Runs the command in dir with the extra environment entries, feeding
// stdin_text; returns the exit status (128 + signal for a killed child) and
// fills out and err.
int run(const std::vector<std::string>& argv, const std::string& dir,
        const std::vector<std::string>& env, const std::string& stdin_text, std::string& out,
        std::string& err) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
    perror("pipe");
    return -1;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    if (chdir(dir.c_str()) != 0) _exit(126);
    for (const std::string& entry : env) {
      const size_t eq = entry.find('=');
      if (eq != std::string::npos) setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
    std::vector<char*> cargv;
    for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  if (stdin_text.empty()) {
    close(in_pipe[1]);
    in_pipe[1] = -1;
  } else {
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  }
  // A script that runs past its time is stopped and fails. Checked builds
  // run several times slower, so the build passes its own limit.
  int seconds = 100;
  if (const char* limit = std::getenv("QV_SCRIPT_SECONDS")) seconds = std::max(1, std::atoi(limit));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  char buf[65536];
  // Reading ends when standard output closes; standard error is drained
  // alongside it and once more after the child has exited.
  int err_fd = err_pipe[0];
  while (true) {
    pollfd fds[3];
    int n = 0;
    fds[n++] = {out_pipe[0], POLLIN, 0};
    fds[n++] = {err_fd, POLLIN, 0};
    if (in_pipe[1] >= 0) fds[n++] = {in_pipe[1], POLLOUT, 0};
    int r = poll(fds, n, 1000);
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      out += "\n[runner: timed out]\n";
      break;
    }
    if (r < 0 && errno != EINTR) break;
    if (n == 3 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t w = write(in_pipe[1], stdin_text.data() + written, stdin_text.size() - written);
      if (w > 0) written += static_cast<size_t>(w);
      if (w < 0 || written == stdin_text.size()) {
        close(in_pipe[1]);
        in_pipe[1] = -1;
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t k = read(out_pipe[0], buf, sizeof buf);
      if (k <= 0) break;
      out.append(buf, static_cast<size_t>(k));
    }
    if (err_fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t k = read(err_fd, buf, sizeof buf);
      if (k > 0) err.append(buf, static_cast<size_t>(k));
      else fds[1].fd = err_fd = -1;
    }
  }
  if (in_pipe[1] >= 0) close(in_pipe[1]);
  close(out_pipe[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  if (err_fd >= 0) {
    fcntl(err_fd, F_SETFL, O_NONBLOCK);
    ssize_t k;
    while ((k = read(err_fd, buf, sizeof buf)) > 0) err.append(buf, static_cast<size_t>(k));
  }
  close(err_pipe[0]);
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
  return -1;
}

// Replaces every {env:NAME} by the variable's value ("" when unset).
std::string expand_env(std::string s) {
  size_t at;
  while ((at = s.find("{env:")) != std::string::npos) {
    size_t end = s.find('}', at);
    if (end == std::string::npos) break;
    const char* v = std::getenv(s.substr(at + 5, end - at - 5).c_str());
    s.replace(at, end - at + 1, v ? v : "");
  }
  return s;
}

std::string visible(const std::string& s) {
  std::string out;
  for (char ch : s) {
    if (ch == '\n') out += "\\n\n";
    else if (ch == '\t') out += "\\t";
    else if (ch == '\r') out += "\\r";
    else out += ch;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: qv_script_runner <qvlang> <script.qvc>\n";
    return 2;
  }
  std::filesystem::path qvlang = std::filesystem::absolute(argv[1]);
  std::filesystem::path script = std::filesystem::absolute(argv[2]);
  Case c = read_case(script.string());
  for (const std::string& name : c.requires_env) {
    if (!std::getenv(name.c_str())) {
      std::cout << "skipped: " << name << " is not set\n";
      return 77;
    }
  }
  std::vector<std::string> cmd{qvlang.string()};
  if (c.has_cmdline) {
    for (std::string a : c.cmdline) {
      if (a == "{script}") a = script.filename().string();
      cmd.push_back(expand_env(a));
    }
  } else {
    cmd.push_back(script.filename().string());
    for (const std::string& a : c.args) cmd.push_back(expand_env(a));
  }
  std::string out, err;
  int status = run(cmd, script.parent_path().string(), c.env, c.stdin_text, out, err);
  bool err_ok = !c.has_stderr || err == c.expected_err;
  if (out == c.expected && status == c.status && err_ok) return 0;
  std::cout << "FAILED: " << script.string() << "\n";
  if (status != c.status) std::cout << "status: expected " << c.status << ", got " << status << "\n";
  if (out != c.expected) {
    std::cout << "--- expected output ---\n" << visible(c.expected) << "\n";
    std::cout << "--- actual output ---\n" << visible(out) << "\n";
  }
  if (!err_ok) std::cout << "--- expected standard error ---\n" << visible(c.expected_err) << "\n";
  if (!err_ok || !err.empty()) std::cout << "--- actual standard error ---\n" << visible(err) << "\n";
  return 1;
}
