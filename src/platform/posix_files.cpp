// POSIX implementation of the file calls.
#include <fcntl.h>
#include <limits.h>
#ifdef __GLIBC__
#endif
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/scratch.h"

namespace uniform::platform {

namespace {

int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

FileId id_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev),
          static_cast<std::uint64_t>(st.st_ino)};
}

bool write_all(int fd, const char* data, std::size_t n) {
  while (n != 0) {
    const ssize_t done = ::write(fd, data, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

// A standard stream: a failed write keeps its errno for the report, which
// may be made on another thread than the write.
class StandardSink final : public ByteSink {
 public:
  explicit StandardSink(int fd) : fd_(fd) {}
  bool write(const char* data, std::size_t n) override {
    if (write_all(fd_, data, n)) return true;
    error_.store(static_cast<std::uint32_t>(errno));
    return false;
  }
  std::uint32_t error() const { return error_.load(); }

 private:
  int fd_;
  std::atomic<std::uint32_t> error_{0};
};

StandardSink standard_output_stream(STDOUT_FILENO);
StandardSink standard_error_stream(STDERR_FILENO);

// Every signal whose default action ends the process, those of faults
// included: each removes the named temporary output, then ends the process
// as it would have without a handler, so that the caller sees the signal.
constexpr int ending_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
    SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
    SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

sigset_t ending_signal_set() {
  sigset_t set;
  ::sigemptyset(&set);
  for (int sig : ending_signals) ::sigaddset(&set, sig);
#ifdef SIGRTMIN
  // The real-time signals end the process too, unless handled.
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) ::sigaddset(&set, sig);
#endif
  return set;
}

// The temporary output's path for the handler, which may not allocate or
// lock: a fixed buffer, filled only while it is not armed and the ending
// signals are held on the one thread then running. Paths that do not fit
// could not be opened anyway (ENAMETOOLONG).
char temp_for_signals[PATH_MAX];
std::atomic<bool> temp_armed{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void remove_temp_and_die(int sig) {
  if (temp_armed.load()) ::unlink(temp_for_signals);
  ::signal(sig, SIG_DFL);
  sigset_t set;
  ::sigemptyset(&set);
  ::sigaddset(&set, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
}

// Holds the ending signals on this thread while the temporary file and the
// handler's view of it change together: a file made and not yet armed, or
// renamed into place and still armed, must never meet the handler. Other
// threads do not exist then: the workers start after the output is
// created and have ended before it is committed or removed.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t set = ending_signal_set();
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

void arm(const std::string& temp) {
  std::memcpy(temp_for_signals, temp.c_str(), temp.size() + 1);
  temp_armed.store(true);
}

void disarm() { temp_armed.store(false); }

// Letters that every file system takes in a name, drawn at random: two runs
// on one path must not pick the same temporary name, though O_EXCL would
// catch it if they did.
std::string random_suffix() {
  static constexpr char letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) !=
      static_cast<ssize_t>(sizeof bytes)) {
    // No entropy yet (early boot): the process and the clock differ enough,
    // and a clash is only one more try.
    static std::uint64_t counter = 0;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t x = static_cast<std::uint64_t>(now.tv_nsec) ^
                      (static_cast<std::uint64_t>(::getpid()) << 32) ^
                      (++counter * 0x9E3779B97F4A7C15u);
    for (unsigned char& b : bytes) {
      x ^= x >> 29;
      x *= 0xBF58476D1CE4E5B9u;
      b = static_cast<unsigned char>(x >> 56);
    }
  }
  std::string suffix;
  for (unsigned char b : bytes) suffix += letters[b % (sizeof letters - 1)];
  return suffix;
}

// Makes a new file named prefix + a random suffix through make (which
// returns false, with errno set, when it cannot), armed for the signal
// handler; false with errno set when none can be made.
template <typename Make>
bool make_named(const std::string& prefix, std::string& temp, Make make) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = prefix + random_suffix();
    if (temp.size() >= sizeof temp_for_signals) {
      errno = ENAMETOOLONG;
      return false;
    }
    SignalsHeld held;
    if (make(temp.c_str())) {
      arm(temp);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// The same under a hidden name beside the output: ".NAME.XXXXXX", or
// ".uniform.XXXXXX" where that would be too long.
template <typename Make>
bool make_hidden(const std::string& folder, const std::string& name,
                 std::string& temp, Make make) {
  return make_named(folder + "." + name + ".", temp, make) ||
         (errno == ENAMETOOLONG &&
          make_named(folder + ".uniform.", temp, make));
}

// A new file in folder with no name, where the system makes one and it can
// be named later (through /proc); -1 otherwise.
int create_unnamed(const std::string& folder, mode_t mode) {
#ifdef O_TMPFILE
#ifndef NDEBUG
  // Test builds can be made to take the named temporary file, as on a file
  // system that refuses O_TMPFILE.
  if (std::getenv("UNIFORM_TEST_NAMED_TEMP") != nullptr) return -1;
#endif
  const int fd = ::open(folder.empty() ? "." : folder.c_str(),
                        O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  if (::access("/proc/self/fd", F_OK) == 0) return fd;
  ::close(fd);
#else
  (void)folder;
  (void)mode;
#endif
  return -1;
}

// As cp -p and gzip leave a copy: root gives it the input's owner and
// group, another user the input's group where it is one of theirs. Where
// the system refuses, the file stays the caller's.
void take_owner_of(int fd, const InputFile& input) {
  const uid_t owner = ::geteuid() == 0 ? static_cast<uid_t>(input.owner())
                                       : static_cast<uid_t>(-1);
  if (::fchown(fd, owner, static_cast<gid_t>(input.group())) != 0 &&
      owner != static_cast<uid_t>(-1)) {
    [[maybe_unused]] const int ignored =
        ::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(input.group()));
  }
}

// The existing output, written in place where its folder takes no new
// file: only a regular file with no other name, never through a link.
Created write_in_place(const char* path, const InputFile& input) {
  // O_NONBLOCK: a FIFO put there meanwhile must not hold the run up
  // before fstat tells what it is.
  const int fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    ::close(fd);
    return {};
  }
  if (id_of(st) == input.id()) {
    ::close(fd);
    return {CreateStatus::is_input, nullptr};
  }
  // Written in place, it would take the progress lines or a warning too.
  for (const StandardStream stream :
       {StandardStream::output, StandardStream::error}) {
    if (standard_stream_is(stream, id_of(st))) {
      ::close(fd);
      return {id_of(st), stream};
    }
  }
  // Only a file with something in it is truncated: truncating even an empty
  // one makes some file systems (ext4) flush it all when it is closed.
  if (st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return {};
  }
  return {CreateStatus::created,
          std::make_unique<Output>(std::make_unique<OutputFile>(fd), path,
                                   Output::Kind::in_place)};
}

}  // namespace

InputFile::InputFile(std::intptr_t handle, const InputInfo& info)
    : handle_(handle), info_(info) {
  // Only a stream can keep a read waiting; reads of a regular file go
  // straight to read() with no poll in between.
  int fds[2];
  if (!info_.regular && ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read_ = fds[0];
    wake_write_ = fds[1];
  }
#ifdef F_SETPIPE_SZ
  // A pipe holds 64 KiB: the writer and this reader would take turns every
  // 64 KiB, each waking the other. A larger one lets both run; where the
  // system refuses, the pipe stays as it was.
  if (!info_.regular) {
    [[maybe_unused]] const int ignored =
        ::fcntl(fd_of(handle_), F_SETPIPE_SZ, 1 << 20);
  }
#endif
}

InputFile::~InputFile() {
  ::close(fd_of(handle_));
  if (wake_read_ >= 0) {
    ::close(fd_of(wake_read_));
    ::close(fd_of(wake_write_));
  }
}

long InputFile::read(char* data, std::size_t n) {
  const int fd = fd_of(handle_);
  for (;;) {
    if (interrupted_.load()) return -1;
    if (wake_read_ >= 0) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {fd_of(wake_read_), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR && !stopped_by_signal()) continue;
        return -1;
      }
      if (fds[1].revents != 0) return -1;
      // Data, the writer gone or an error: read() tells which.
    }
    const ssize_t got = ::read(fd, data, n);
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR) {
      error_ = static_cast<std::uint32_t>(errno);
      return -1;
    }
    if (stopped_by_signal()) return -1;
  }
}

bool InputFile::stopped_by_signal() {
  if (!on_signal_ || !on_signal_()) return false;
  interrupted_.store(true);
  return true;
}

void InputFile::interrupt() {
  interrupted_.store(true);
  if (wake_write_ >= 0) {
    // One byte wakes the reader for good; the pipe is never read, and a
    // full pipe already wakes it.
    [[maybe_unused]] const ssize_t ignored = ::write(fd_of(wake_write_), "", 1);
  }
}

OutputFile::~OutputFile() {
  if (handle_ >= 0) ::close(fd_of(handle_));
}

bool OutputFile::write(const char* data, std::size_t n) {
  if (!write_all(fd_of(handle_), data, n)) return false;
  size_ += n;
  return true;
}

bool OutputFile::cut_back(std::uint64_t size) {
  if (size > size_) return false;
  const int fd = fd_of(handle_);
  const off_t at = static_cast<off_t>(size);
  if (::ftruncate(fd, at) != 0 || ::lseek(fd, at, SEEK_SET) != at) {
    return false;
  }
  size_ = size;
  return true;
}

bool OutputFile::close() {
  const int fd = fd_of(handle_);
  handle_ = -1;
  // After a failed close the descriptor is gone all the same: never retry.
  return ::close(fd) == 0;
}

bool give_hidden_name(const OutputFile& file, const std::string& prefix,
                      std::string& temp) {
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d",
                static_cast<int>(file.handle()));
  const std::size_t slash = prefix.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : prefix.substr(0, slash + 1);
  const std::string start = prefix.substr(folder.size());
  return make_hidden(folder, start, temp, [&](const char* name) {
    return ::linkat(AT_FDCWD, proc, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0;
  });
}

void remove_temp(const std::string& temp) {
  SignalsHeld held;
  ::unlink(temp.c_str());
  disarm();
}

bool move_into_place(const std::string& temp, const std::string& path) {
  SignalsHeld held;
  if (::rename(temp.c_str(), path.c_str()) != 0) return false;
  disarm();
  return true;
}

namespace {

// The input that fd is open on; null, with errno set, for a directory.
std::unique_ptr<InputFile> input_of(int fd) {
  struct stat st;
  const bool known = ::fstat(fd, &st) == 0;
  if (!known || S_ISDIR(st.st_mode)) {
    const int error = known ? EISDIR : errno;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  return std::make_unique<InputFile>(
      fd, InputInfo{id_of(st), S_ISREG(st.st_mode),
                    static_cast<unsigned>(st.st_mode & 0777),
                    static_cast<std::uint32_t>(st.st_uid),
                    static_cast<std::uint32_t>(st.st_gid)});
}

}  // namespace

std::unique_ptr<InputFile> open_input(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return input_of(fd);
}

std::unique_ptr<InputFile> open_standard_input() {
  const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  return input_of(fd);
}

std::uint32_t last_error() { return static_cast<std::uint32_t>(errno); }

std::string error_text(std::uint32_t code) {
  return std::strerror(static_cast<int>(code));
}

Created create_output(const char* path, const InputFile& input) {
  // What is at path now, not behind it: a directory (not a link to one) is
  // in the way, and a name the system refuses is refused before any work.
  struct stat at_path;
  bool exists = false;
  if (::lstat(path, &at_path) == 0) {
    if (S_ISDIR(at_path.st_mode)) return {};
    exists = true;
  } else if (errno != ENOENT) {
    return {};
  }
  struct stat behind;
  if (exists && ::stat(path, &behind) == 0 && id_of(behind) == input.id()) {
    return {CreateStatus::is_input, nullptr};
  }

  const std::string out(path);
  const std::size_t slash = out.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : out.substr(0, slash + 1);
  const std::string name = out.substr(folder.size());
  // The input's permission bits less the umask, as a copy gets them.
  const mode_t mode = static_cast<mode_t>(input.permissions());

  const int unnamed = create_unnamed(folder, mode);
  if (unnamed >= 0) {
    take_owner_of(unnamed, input);
    // Named at commit as the start of a hidden name, taken from the output's
    // name: the name it is linked under is made then.
    return {CreateStatus::created,
            std::make_unique<Output>(std::make_unique<OutputFile>(unnamed), out,
                                     Output::Kind::unnamed, folder + name)};
  }
  std::string temp;
  int fd = -1;
  if (make_hidden(folder, name, temp, [&](const char* at) {
        fd = ::open(at, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    mode);
        return fd >= 0;
      })) {
    take_owner_of(fd, input);
    return {CreateStatus::created,
            std::make_unique<Output>(std::make_unique<OutputFile>(fd), out,
                                     Output::Kind::named, temp)};
  }
  if (exists && S_ISREG(at_path.st_mode) &&
      (errno == EACCES || errno == EPERM || errno == EROFS)) {
    return write_in_place(path, input);
  }
  return {};
}

ByteSink& standard_output() { return standard_output_stream; }

std::uint32_t standard_output_error() { return standard_output_stream.error(); }

bool is_broken_pipe(std::uint32_t code) { return code == EPIPE; }

bool standard_stream_is(StandardStream stream, const FileId& id) {
  struct stat st;
  const int fd =
      stream == StandardStream::output ? STDOUT_FILENO : STDERR_FILENO;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && id_of(st) == id;
}

ByteSink& standard_error() { return standard_error_stream; }

void install_signal_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = remove_temp_and_die;
  action.sa_mask = ending_signal_set();
  for (int sig = 1; sig < NSIG; ++sig) {
    if (::sigismember(&action.sa_mask, sig) != 1) continue;
    struct sigaction old {};
    // A signal the caller ignores (nohup, a background job) stays ignored,
    // and a handler of the process's own (a sanitizer's) stays.
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) {
      continue;
    }
    ::sigaction(sig, &action, nullptr);
  }
}

namespace {

class TemporaryScratch final : public ScratchFile {
 public:
  explicit TemporaryScratch(int fd) : fd_(fd) {}
  ~TemporaryScratch() override { ::close(fd_); }
  TemporaryScratch(const TemporaryScratch&) = delete;
  TemporaryScratch& operator=(const TemporaryScratch&) = delete;

  bool write(const char* data, std::size_t n) override {
    return write_all(fd_, data, n);
  }
  bool rewind() override { return ::lseek(fd_, 0, SEEK_SET) == 0; }
  long read(char* data, std::size_t n) override {
    for (;;) {
      const ssize_t got = ::read(fd_, data, n);
      if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
  }

 private:
  int fd_;
};

class TemporaryFolder final : public ScratchSpace {
 public:
  std::unique_ptr<ScratchFile> create() override {
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || *folder == '\0') folder = "/tmp";
#ifdef O_TMPFILE
    // No name at any moment, where the file system allows it.
    const int unnamed = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) return std::make_unique<TemporaryScratch>(unnamed);
#endif
    std::string path = std::string(folder) + "/uniform.XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Unlinked at once: from here on nothing is left behind, whether the
    // run ends well, fails or is killed. Only a signal that comes between
    // the two calls leaves an empty file.
    if (::unlink(path.c_str()) != 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return nullptr;
    }
    return std::make_unique<TemporaryScratch>(fd);
  }
};

}  // namespace

ScratchSpace& temporary_folder() {
  static TemporaryFolder folder;
  return folder;
}

}  // namespace uniform::platform
