// What the output tests set up and look at: the names left in a folder, a
// FIFO (one that the test writes the input into, or one in the way), a
// small file system that fills up, and the progress lines before an error.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run_program.h"
#include "target.h"

namespace test_support {

// A folder that takes no new file from the user a run is made as, while
// this lives: its write bits are cleared, and as root, who writes anywhere,
// the run is made as nobody, with the test's folder opened to them. The
// owner's bits come back at the end, so that the folder can be looked into
// and removed.
class UnwritableFolder {
 public:
  UnwritableFolder(const std::filesystem::path& top, std::string folder,
                   RunOptions& options)
      : folder_(std::move(folder)) {
    namespace fs = std::filesystem;
    if (running_as_root()) {
      options.user_id = 65534;
      fs::permissions(top, fs::perms::all, fs::perm_options::replace);
    }
    fs::permissions(folder_,
                    fs::perms::owner_read | fs::perms::owner_exec |
                        fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
  }
  ~UnwritableFolder() {
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
  }
  UnwritableFolder(const UnwritableFolder&) = delete;
  UnwritableFolder& operator=(const UnwritableFolder&) = delete;

 private:
  std::string folder_;
};

// Every name in folder, sorted: a temporary file left behind shows here.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// After a run that failed or was ended: beside the input, the earlier
// output exactly as it was if there was one, else no output, and never a
// temporary file.
inline ::testing::AssertionResult left_as_before(
    const std::string& input, bool earlier, const std::string& earlier_bytes) {
  const std::filesystem::path in(input);
  const std::string name = in.filename().string();
  std::vector<std::string> want{name};
  if (earlier) want.push_back(name + ".uniform");
  const std::vector<std::string> names = names_in(in.parent_path());
  if (names != want) {
    std::string list;
    for (const std::string& n : names) list += " " + n;
    return ::testing::AssertionFailure() << "the folder holds" << list;
  }
  if (earlier) {
    std::ifstream f(input + ".uniform", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(f),
                            std::istreambuf_iterator<char>()};
    if (bytes != earlier_bytes) {
      return ::testing::AssertionFailure() << "the earlier output changed";
    }
  }
  return ::testing::AssertionSuccess();
}

// The temporary output of a run on `output` (its hidden name beside it),
// or "" while there is none.
inline std::string temp_file_of(const std::string& output) {
  const std::filesystem::path out(output);
  // Appended a piece at a time: "." + name + "." trips a false -Wrestrict
  // of GCC 12 where this is inlined.
  std::string prefix = ".";
  prefix += out.filename().string();
  prefix += '.';
  for (const auto& entry :
       std::filesystem::directory_iterator(out.parent_path())) {
    if (entry.path().filename().string().starts_with(prefix)) {
      return entry.path().string();
    }
  }
  return "";
}

// How many bytes a running child has written so far to the new file of
// `output`: the one it holds open in the output's folder, with no name yet
// (O_TMPFILE shows as "FOLDER/#INODE (deleted)") or with its hidden name;
// -1 while it holds none.
inline long long output_written(const Child& child, const std::string& output) {
  const std::filesystem::path out(output);
  const std::string folder = out.parent_path().string() + "/";
  std::string hidden = folder + ".";
  hidden += out.filename().string();
  hidden += '.';
  const std::string fds = "/proc/" + std::to_string(child.pid()) + "/fd";
  std::error_code error;
  std::filesystem::directory_iterator fd(fds, error);
  for (; !error && fd != std::filesystem::directory_iterator();
       fd.increment(error)) {
    std::error_code gone;
    const std::string target =
        std::filesystem::read_symlink(fd->path(), gone).string();
    const bool unnamed =
        target.starts_with(folder + "#") && target.ends_with(" (deleted)");
    if (gone || (!unnamed && !target.starts_with(hidden))) continue;
    struct stat st;
    if (::stat(fd->path().c_str(), &st) == 0) return st.st_size;
  }
  return -1;
}

// A new FIFO at path, or why there is none.
inline ::testing::AssertionResult make_fifo(const std::string& path) {
  if (::mkfifo(path.c_str(), 0600) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "cannot make a FIFO at " << path << ": " << std::strerror(errno);
}

// A new FIFO at path that a child reads as its input, and its writing end,
// opened before the child starts and closed when it goes. It holds a
// reading end too, so that the child never meets a FIFO without a writer,
// which reads as its end (Wine opens it without waiting for one); writes
// stop when the child has ended instead of when the reader goes.
class FifoWriter {
 public:
  explicit FifoWriter(const std::string& path) : made_(make_fifo(path)) {
    if (!made_) return;
    fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      made_ = ::testing::AssertionFailure()
              << "cannot open " << path << ": " << std::strerror(errno);
    }
  }
  ~FifoWriter() { close(); }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

  // Made and open, or why not.
  ::testing::AssertionResult opened() const { return made_; }
  // False when the child ends before it has taken all of it, or takes
  // nothing for a minute (a guard against a hang).
  bool write(std::string_view bytes, const Child& child) {
    auto last_taken = std::chrono::steady_clock::now();
    while (!bytes.empty()) {
      const ssize_t done = ::write(fd_, bytes.data(), bytes.size());
      if (done > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(done));
        last_taken = std::chrono::steady_clock::now();
      } else if (done < 0 && errno != EAGAIN && errno != EINTR) {
        return false;
      } else if (!child.running() || std::chrono::steady_clock::now() >
                                         last_taken + std::chrono::minutes(1)) {
        return false;
      } else {
        pollfd room{fd_, POLLOUT, 0};
        ::poll(&room, 1, 10);
      }
    }
    return true;
  }
  // Waits until the child has taken every byte written so far, so that its
  // next read waits on a silent FIFO; false when it ends first or takes
  // nothing for a minute.
  bool wait_until_taken(const Child& child) {
    const auto give_up =
        std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
      int held = 0;
      if (::ioctl(fd_, FIONREAD, &held) != 0) return false;
      if (held == 0) return true;
      if (!child.running() || std::chrono::steady_clock::now() > give_up) {
        return false;
      }
      ::usleep(1000);
    }
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  ::testing::AssertionResult made_;
  int fd_ = -1;
};

// A tmpfs of the given size on a fresh folder, unmounted when it goes.
// Only root may mount: error() says why there is none.
class SmallTmpfs {
 public:
  SmallTmpfs(const std::string& folder, const char* size) : folder_(folder) {
    if (!running_as_root()) {
      error_ = "mounting a small tmpfs needs root";
      return;
    }
    std::filesystem::create_directory(folder);
    const std::string options = std::string("size=") + size;
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      error_ =
          std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
    }
  }
  ~SmallTmpfs() {
    if (error_.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  const std::string& error() const { return error_; }

 private:
  std::string folder_;
  std::string error_;
};

// "Sentence 1\n" to "Sentence lines\n" as the program's standard output
// holds them.
inline std::string progress_lines(std::size_t lines) {
  std::string s;
  for (std::size_t i = 1; i <= lines; ++i) {
    s += "Sentence " + std::to_string(i) + "\n";
  }
  return text_bytes(s);
}

// The lines printed before an error: "Sentence 1\n" up to some number, as
// far as the run got, then the error line.
inline ::testing::AssertionResult progress_then(const std::string& out,
                                                const std::string& error_text) {
  const std::string error_line = text_bytes(error_text);
  if (out.size() < error_line.size() ||
      out.compare(out.size() - error_line.size(), error_line.size(),
                  error_line) != 0) {
    return ::testing::AssertionFailure()
           << "does not end with the error: " << out.substr(0, 200);
  }
  const std::string progress = out.substr(0, out.size() - error_line.size());
  const auto lines = static_cast<std::size_t>(
      std::count(progress.begin(), progress.end(), '\n'));
  if (progress != progress_lines(lines)) {
    return ::testing::AssertionFailure() << "progress lines are not 1..n";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace test_support
