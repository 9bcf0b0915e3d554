#include "run_program.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/syscall.h>
#endif

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "temp_dir.h"

namespace test_support {

namespace {

std::vector<std::string> command_line(const std::vector<std::string>& args,
                                      const char* binary_variable) {
  std::vector<std::string> argv;
  if (const char* launcher = ::getenv("UNIFORM_LAUNCHER")) {
    std::istringstream words(launcher);
    for (std::string w; words >> w;) argv.push_back(w);
  }
  const char* binary = ::getenv(binary_variable);
  if (binary == nullptr) {
    throw std::runtime_error(std::string(binary_variable) + " is not set");
  }
  argv.emplace_back(binary);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
#if defined(__x86_64__)
constexpr std::uint32_t this_arch = AUDIT_ARCH_X86_64;
#else
constexpr std::uint32_t this_arch = AUDIT_ARCH_AARCH64;
#endif
// From here on, and in what this process runs, every open with O_TMPFILE
// fails with EOPNOTSUPP, as on a file system that has no unnamed files: a
// seccomp filter on open's flags (openat's third argument, open's second;
// the low half of it, on these little-endian processors).
bool refuse_unnamed_files() {
  constexpr auto tmpfile = static_cast<std::uint32_t>(O_TMPFILE & ~O_DIRECTORY);
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, this_arch, 0, 7),  // allow
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 3, 0),  // flags 3rd
#ifdef __NR_open
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 0, 4),  // else allow
#else
      BPF_STMT(BPF_JMP | BPF_JA, 4),  // allow
#endif
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
      BPF_STMT(BPF_JMP | BPF_JA, 1),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, tmpfile, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)),
                           filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}
#else
bool refuse_unnamed_files() { return false; }
#endif

[[noreturn]] void exec_child(const std::vector<std::string>& argv,
                             const RunOptions& options, int stdout_fd,
                             int stderr_fd) {
  if (options.stdin_file) {
    const int in = ::open(options.stdin_file->c_str(), O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0) ::_exit(125);
  }
  if (options.stdout_mode == Stdout::closed) {
    ::close(0);
    ::close(1);
  } else {
    ::dup2(stdout_fd, 1);
  }
  if (stderr_fd >= 0) ::dup2(stderr_fd, 2);
  for (int fd : options.closed_descriptors) ::close(fd);
  for (const auto& [name, value] : options.environment) {
    ::setenv(name.c_str(), value.c_str(), 1);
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
  if (options.core_size_limit) {
    const rlimit limit{*options.core_size_limit, *options.core_size_limit};
    ::setrlimit(RLIMIT_CORE, &limit);
  }
  // Set before the change of user: a limit on processes binds every user
  // but root, and the user's own processes elsewhere count too.
  if (options.process_limit) {
    const rlimit limit{*options.process_limit, *options.process_limit};
    ::setrlimit(RLIMIT_NPROC, &limit);
  }
  // As a shell starts a command: the signals the tests send end it, and
  // nothing the test process holds or ignores is passed on.
  for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
  for (int sig : options.ignored_signals) ::signal(sig, SIG_IGN);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (options.umask) ::umask(static_cast<mode_t>(*options.umask));
  if (options.user_id && options.groups) {
    std::vector<gid_t> groups(options.groups->begin(), options.groups->end());
    if (::setgroups(groups.size(), groups.data()) != 0) ::_exit(126);
  }
  if (options.user_id &&
      (::setgid(*options.user_id) != 0 || ::setuid(*options.user_id) != 0)) {
    ::_exit(126);
  }
  if (options.refuse_unnamed_files && !refuse_unnamed_files()) ::_exit(124);
  std::vector<char*> raw;
  for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  ::execvp(raw[0], raw.data());
  ::_exit(127);
}

// A copy of the program, and of nothing else, in a folder that `user_id`
// may enter: the build tree may lie where only its owner can reach (a
// clone in a home folder of mode 0700), and the program needs nothing else
// from it. The copy lives in `dir`, which goes with the child.
std::string program_for_user(const std::string& binary, const TempDir& dir,
                             unsigned user_id) {
  namespace fs = std::filesystem;
  const fs::path folder = dir.path() / "program";
  fs::create_directory(folder);
  const fs::path copy = folder / fs::path(binary).filename();
  fs::copy_file(binary, copy);
  const auto search =
      fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec;
  fs::permissions(dir.path(), search, fs::perm_options::replace);
  fs::permissions(folder,
                  search | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace);
  fs::permissions(copy, search | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace);
  for (fs::path up = dir.path().parent_path(); up != up.root_path();
       up = up.parent_path()) {
    struct stat st {};
    if (::stat(up.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0) {
      throw std::runtime_error(
          "the program cannot be run as uid " + std::to_string(user_id) +
          ": other users may not enter " + up.string() +
          ", which holds the temporary folder (set TMPDIR to a folder they "
          "may enter)");
    }
  }
  return copy.string();
}

int open_redirect(const std::string& path, Redirect how) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  if (how == Redirect::truncate) flags |= O_TRUNC;
  if (how == Redirect::append) flags |= O_APPEND;
  if (how == Redirect::read_write) flags = O_RDWR | O_CREAT | O_CLOEXEC;
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  return fd;
}

}  // namespace

bool unnamed_files_refusable() {
#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
  // Tried once, in a child: an emulator (qemu-user) may refuse the filter
  // or filter its own calls rather than the program's.
  static const bool refusable = [] {
    const std::string folder = std::filesystem::temp_directory_path().string();
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
      if (!refuse_unnamed_files()) ::_exit(1);
      const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
      ::_exit(fd < 0 && errno == EOPNOTSUPP ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  }();
  return refusable;
#else
  return false;
#endif
}

Child start_uniform(const std::vector<std::string>& args,
                    const RunOptions& options) {
  std::vector<std::string> argv = command_line(args, options.binary_variable);
  auto capture_dir = std::make_unique<TempDir>();
  if (options.user_id) {
    std::string& binary = argv[argv.size() - args.size() - 1];
    binary = program_for_user(binary, *capture_dir, *options.user_id);
  }
  std::string capture;
  int stdout_fd = -1;
  if (options.stdout_file) {
    stdout_fd = open_redirect(*options.stdout_file, options.stdout_redirect);
  } else if (options.stdout_mode == Stdout::capture) {
    capture = capture_dir->file("stdout");
    stdout_fd =
        ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  } else if (options.stdout_mode == Stdout::broken_pipe) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    ::close(fds[0]);  // no reader, ever: the first write fails
    stdout_fd = fds[1];
  }
  std::string capture_err;
  int stderr_fd = -1;
  if (options.stderr_file) {
    stderr_fd = open_redirect(*options.stderr_file, options.stderr_redirect);
  } else if (options.capture_stderr) {
    capture_err = capture_dir->file("stderr");
    stderr_fd = ::open(capture_err.c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  }
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) exec_child(argv, options, stdout_fd, stderr_fd);
  if (stdout_fd >= 0) ::close(stdout_fd);
  if (stderr_fd >= 0) ::close(stderr_fd);
  return Child(pid, std::move(capture_dir), capture, capture_err);
}

Child::Child(pid_t pid, std::unique_ptr<TempDir> capture_dir,
             std::string capture, std::string capture_err)
    : pid_(pid),
      capture_dir_(std::move(capture_dir)),
      capture_(std::move(capture)),
      capture_err_(std::move(capture_err)) {}

Child::Child(Child&& other) noexcept
    : pid_(other.pid_),
      capture_dir_(std::move(other.capture_dir_)),
      capture_(std::move(other.capture_)),
      capture_err_(std::move(other.capture_err_)) {
  other.pid_ = -1;
}

Child::~Child() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void Child::send_signal(int sig) const {
  if (pid_ > 0) ::kill(pid_, sig);
}

bool Child::running() const {
  if (pid_ <= 0) return false;
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid_), &info,
                  WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

std::string Child::out() const {
  return capture_.empty() ? std::string() : read_file(capture_);
}

RunResult Child::wait(std::optional<std::chrono::seconds> guard) {
  RunResult result;
  if (pid_ <= 0) return result;
  int status = 0;
  if (guard) {
    const bool ended = wait_until(
        [&] {
          const pid_t done = ::waitpid(pid_, &status, WNOHANG);
          return done == pid_ || (done < 0 && errno != EINTR);
        },
        *guard);
    if (!ended) {
      result.hung = true;
      ::kill(pid_, SIGKILL);
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  } else {
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = out();
  if (!capture_err_.empty()) result.err = read_file(capture_err_);
  return result;
}

RunResult run_uniform(const std::vector<std::string>& args,
                      const RunOptions& options) {
  return start_uniform(args, options).wait();
}

bool running_as_root() { return ::geteuid() == 0; }

void sleep_briefly() {
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace test_support
