#include "run_program.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

#include "temp_dir.h"

namespace test_support {

namespace {

std::vector<std::string> command_line(const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  if (const char* launcher = ::getenv("UNIFORM_LAUNCHER")) {
    std::istringstream words(launcher);
    for (std::string w; words >> w;) argv.push_back(w);
  }
  const char* binary = ::getenv("UNIFORM_BINARY");
  if (binary == nullptr) throw std::runtime_error("UNIFORM_BINARY is not set");
  argv.emplace_back(binary);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

[[noreturn]] void exec_child(const std::vector<std::string>& argv,
                             const RunOptions& options, int stdout_fd) {
  if (options.stdout_mode == Stdout::closed) {
    ::close(0);
    ::close(1);
  } else {
    ::dup2(stdout_fd, 1);
  }
  if (options.file_size_limit) {
    const rlimit limit{*options.file_size_limit, *options.file_size_limit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (options.address_space_limit) {
    const rlimit limit{*options.address_space_limit,
                       *options.address_space_limit};
    ::setrlimit(RLIMIT_AS, &limit);
  }
  // Set before the change of user: a limit on processes binds every user
  // but root, and the user's own processes elsewhere count too.
  if (options.process_limit) {
    const rlimit limit{*options.process_limit, *options.process_limit};
    ::setrlimit(RLIMIT_NPROC, &limit);
  }
  if (options.user_id &&
      (::setgid(*options.user_id) != 0 || ::setuid(*options.user_id) != 0)) {
    ::_exit(126);
  }
  std::vector<char*> raw;
  for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  ::execvp(raw[0], raw.data());
  ::_exit(127);
}

}  // namespace

RunResult run_uniform(const std::vector<std::string>& args,
                      const RunOptions& options) {
  const std::vector<std::string> argv = command_line(args);
  TempDir capture_dir;
  const std::string capture = capture_dir.file("stdout");
  int stdout_fd = -1;
  if (options.stdout_mode == Stdout::capture) {
    stdout_fd = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  } else if (options.stdout_mode == Stdout::broken_pipe) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    ::close(fds[0]);  // no reader, ever: the first write fails
    stdout_fd = fds[1];
  }
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) exec_child(argv, options, stdout_fd);
  if (stdout_fd >= 0) ::close(stdout_fd);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  RunResult result;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (options.stdout_mode == Stdout::capture) result.out = read_file(capture);
  return result;
}

bool running_as_root() { return ::geteuid() == 0; }

}  // namespace test_support
