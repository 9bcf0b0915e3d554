// POSIX implementation of output.h: the steps that differ by system.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/named_temp.h"
#include "platform/output.h"
#include "platform/posix_calls.h"

namespace uniform::platform {

namespace {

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
// returns false, with errno set, when it cannot), named for the signal
// handlers; false with errno set when none can be made.
template <typename Make>
bool make_named(const std::string& prefix, std::string& temp, Make make) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = prefix + random_suffix();
    if (!NamedTempChange::fits(temp)) {
      errno = ENAMETOOLONG;
      return false;
    }
    NamedTempChange change;
    if (make(temp.c_str())) {
      change.named(temp);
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
void take_owner_of(int fd, const OutputModel& model) {
  if (!model.owner) return;
  const auto group = static_cast<gid_t>(model.owner->group);
  const uid_t owner = ::geteuid() == 0 ? static_cast<uid_t>(model.owner->user)
                                       : static_cast<uid_t>(-1);
  if (::fchown(fd, owner, group) != 0 && owner != static_cast<uid_t>(-1)) {
    [[maybe_unused]] const int ignored =
        ::fchown(fd, static_cast<uid_t>(-1), group);
  }
}

// A writer's end of the stream socket bound at path.
int connect_to(const char* path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::strcpy(address.sun_path, path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address),
                sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// The device, FIFO or socket at path, written into as a shell's
// redirection writes it: a FIFO waits for its reader. -1 with errno set
// when it cannot be opened, and -2 when a regular file took its place
// meanwhile, which is replaced as any file is.
int open_special(const char* path, const std::function<bool()>& stopped) {
  int fd;
  while ((fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC)) < 0) {
    if (errno == ENXIO) return connect_to(path);
    if (errno != EINTR) return -1;
    if (stopped && stopped()) {
      errno = EINTR;
      return -1;
    }
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode)) {
    ::close(fd);
    return -2;
  }
  return fd;
}

bool is_special(const struct stat& st) {
  return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) ||
         S_ISSOCK(st.st_mode);
}

}  // namespace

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

std::unique_ptr<OutputFile> open_in_place(const char* path, FileId& id,
                                          std::uint64_t& size) {
  // O_NONBLOCK: a FIFO put there meanwhile must not hold the run up
  // before fstat tells what it is.
  const int fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto file = std::make_unique<OutputFile>(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    return nullptr;
  }
  id = id_of(st);
  size = static_cast<std::uint64_t>(st.st_size);
  return file;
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
  NamedTempChange change;
  ::unlink(temp.c_str());
  change.gone();
}

bool move_into_place(const std::string& temp, const std::string& path) {
  NamedTempChange change;
  if (::rename(temp.c_str(), path.c_str()) != 0) return false;
  change.gone();
  return true;
}

Created create_output(const char* path, const OutputModel& model,
                      const std::function<bool()>& stopped) {
  // What is at path now, not behind it: a directory (not a link to one) is
  // in the way, and a name the system refuses is refused before any work.
  struct stat at_path;
  bool exists = false;
  if (::lstat(path, &at_path) == 0) {
    if (S_ISDIR(at_path.st_mode)) {
      errno = EISDIR;
      return {};
    }
    exists = true;
  } else if (errno != ENOENT) {
    return {};
  }
  struct stat behind;
  if (exists && ::stat(path, &behind) == 0 && id_of(behind) == model.input) {
    return {CreateStatus::is_input, nullptr};
  }
  if (exists && is_special(at_path)) {
    const int fd = open_special(path, stopped);
    if (fd == -1) return {};
    if (fd >= 0) {
      return {CreateStatus::created,
              std::make_unique<Output>(std::make_unique<OutputFile>(fd, false),
                                       path, Output::Kind::in_place)};
    }
  }

  const std::string out(path);
  const std::size_t slash = out.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : out.substr(0, slash + 1);
  const std::string name = out.substr(folder.size());
  // The model's permission bits less the umask, as a copy gets them: the
  // system applies the umask, which is never read or changed here.
  const mode_t mode = static_cast<mode_t>(model.permissions & 0777);

  const int unnamed = create_unnamed(folder, mode);
  if (unnamed >= 0) {
    take_owner_of(unnamed, model);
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
    take_owner_of(fd, model);
    return {CreateStatus::created,
            std::make_unique<Output>(std::make_unique<OutputFile>(fd), out,
                                     Output::Kind::named, temp)};
  }
  if (exists && S_ISREG(at_path.st_mode) &&
      (errno == EACCES || errno == EPERM || errno == EROFS)) {
    return write_in_place(path, model);
  }
  return {};
}

}  // namespace uniform::platform
