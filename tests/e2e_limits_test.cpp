// The machine's limits, provoked for real: memory that the address space
// cannot hold, threads that the system will not give, and inputs shaped to
// make memory grow. Each run under a limit either completes with exactly
// the right output or fails with the one line for it; it never aborts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/run_program.h"
#include "support/target.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::exists;
using test_support::read_file;
using test_support::run_uniform;
using test_support::RunOptions;
using test_support::TempDir;
using test_support::write_file;

#define N "N\xDAMERO"

constexpr unsigned long mib = 1ul << 20;

// A sanitizer's shadow memory needs terabytes of address space.
#define SKIP_UNLESS_ADDRESS_SPACE_CAN_BE_LIMITED()                           \
  do {                                                                       \
    SKIP_ON_WINDOWS("RLIMIT_AS does not bind a program that Wine runs");     \
    if (UNIFORM_SANITISED) {                                                 \
      GTEST_SKIP() << "a sanitized build cannot run under an address-space " \
                      "limit";                                               \
    }                                                                        \
  } while (false)

// A text with a number on every line.
std::string text(std::size_t size) {
  std::string s;
  for (int i = 0; s.size() < size; ++i) {
    s += "Linha " + std::to_string(i) + " de texto em portugu\xEAs.\n";
  }
  return s;
}

std::string progress(std::size_t lines) {
  std::string s;
  for (std::size_t i = 1; i <= lines; ++i) {
    s += "Sentence " + std::to_string(i) + "\n";
  }
  return s;
}

// Files in folder other than the given ones: a temporary output left over.
std::vector<std::string> other_files(const fs::path& folder,
                                     std::initializer_list<std::string> known) {
  std::vector<std::string> others;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      others.push_back(name);
    }
  }
  return others;
}

// A file of size bytes, each the byte fill, written a block at a time;
// fill 0 makes a sparse file, read back as zero bytes.
void write_filled(const std::string& path, std::size_t size, char fill,
                  std::string_view tail = {}) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  if (fill == 0) {
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ASSERT_EQ(::lseek(fd, 0, SEEK_END), static_cast<off_t>(size));
  } else {
    const std::string block(std::size_t{1} << 20, fill);
    for (std::size_t left = size; left != 0;) {
      const std::size_t n = std::min(left, block.size());
      ASSERT_EQ(::write(fd, block.data(), n), static_cast<ssize_t>(n));
      left -= n;
    }
  }
  if (!tail.empty()) {
    ASSERT_EQ(::write(fd, tail.data(), tail.size()),
              static_cast<ssize_t>(tail.size()));
  }
  ::close(fd);
}

TEST(Limits, SmallAddressSpaceRunsToCompletionOnEveryCore) {
  SKIP_UNLESS_ADDRESS_SPACE_CAN_BE_LIMITED();
  // 100 MB: a worker per core, each with the default 8 MiB stack, would
  // not fit on a machine of a dozen cores.
  TempDir dir;
  const std::string in = dir.file("a.txt");
  const std::string input = text(8 * mib);
  write_file(in, input);
  ASSERT_EQ(run_uniform({in}).exit_status, 0);
  const std::string want = read_file(in + ".uniform");
  fs::remove(in + ".uniform");
  RunOptions options;
  options.address_space_limit = 100000 * 1024ul;
  const auto r = run_uniform({in}, options);
  EXPECT_EQ(r.exit_status, 0) << r.out.substr(r.out.size() - 100);
  EXPECT_TRUE(read_file(in + ".uniform") == want);
}

TEST(Limits, MemoryThatCannotBeHadIsOneErrorLine) {
  SKIP_UNLESS_ADDRESS_SPACE_CAN_BE_LIMITED();
  SKIP_UNDER_EMULATION(
      "it does not hold the program to RLIMIT_AS, so no limit runs it out");
  // From a limit the program barely starts in to one it fits: every run
  // completes exactly, or reports the lack of memory after the progress
  // lines of what it wrote, removes its temporary file and keeps the
  // earlier output. The smallest limit must reach the error.
  TempDir dir;
  const std::string in = dir.file("a.txt");
  const std::string input = text(4 * mib);
  write_file(in, input);
  ASSERT_EQ(run_uniform({in}).exit_status, 0);
  const std::string want = read_file(in + ".uniform");
  const std::string earlier =
      "a sa\xED"
      "da de antes\n";
  bool ran_out = false;
  for (unsigned long limit : {8ul, 12ul, 16ul, 24ul, 32ul, 48ul, 64ul, 96ul}) {
    write_file(in + ".uniform", earlier);
    RunOptions options;
    options.address_space_limit = limit * mib;
    const auto r = run_uniform({in}, options);
    const std::string line = "\tERROR: not enough memory\n";
    if (r.exit_status == 0) {
      EXPECT_TRUE(read_file(in + ".uniform") == want) << limit << " MiB";
    } else {
      ran_out = true;
      EXPECT_EQ(r.exit_status, 1) << limit << " MiB";
      ASSERT_GE(r.out.size(), line.size()) << limit << " MiB";
      const std::size_t lines = static_cast<std::size_t>(
          std::count(r.out.begin(), r.out.end(), '\n') - 1);
      EXPECT_TRUE(r.out == progress(lines) + line)
          << limit << " MiB: " << r.out.substr(r.out.size() - 100);
      EXPECT_EQ(read_file(in + ".uniform"), earlier) << limit << " MiB";
    }
    EXPECT_TRUE(other_files(dir.path(), {"a.txt", "a.txt.uniform"}).empty())
        << limit << " MiB";
    if (limit == 8) {
      EXPECT_TRUE(ran_out) << "8 MiB did not run out";
    }
  }
}

TEST(Limits, NoThreadsToBeHadMeansOneThread) {
  SKIP_ON_WINDOWS("RLIMIT_NPROC is a POSIX limit");
  SKIP_UNDER_EMULATION(
      "it needs a thread of its own, which a limit of one process refuses");
  if (!test_support::running_as_root()) {
    GTEST_SKIP() << "root ignores the limit on processes, and only root can "
                    "run the program as another user";
  }
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all, fs::perm_options::replace);
  const std::string in = dir.file("a.txt");
  write_file(in, text(4 * mib));
  ASSERT_EQ(run_uniform({in}).exit_status, 0);
  const std::string want = read_file(in + ".uniform");
  const auto want_out = run_uniform({in}).out;
  fs::remove(in + ".uniform");
  RunOptions options;
  // A user of its own: the limit counts every process of the user, and
  // other tests run as nobody at the same time.
  options.user_id = 64999;
  options.process_limit = 1;  // this process: no thread can be started
  // LeakSanitizer checks for leaks at exit from a thread of its own, which
  // the limit refuses too.
  if (UNIFORM_SANITISED) ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  const auto r = run_uniform({in}, options);
  if (UNIFORM_SANITISED) ::unsetenv("ASAN_OPTIONS");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(r.out == want_out);
  EXPECT_TRUE(read_file(in + ".uniform") == want);
}

// Inputs that once made memory grow with them, each far larger than the
// address space the run is given: a run that held any of them whole would
// run out.
struct Shape {
  const char* name;
  std::size_t size;
  char fill;
  std::string_view tail;  // after the fill
  std::string output;     // the whole output file
  std::size_t sentences;
};

TEST(Limits, HostileShapesRunInBoundedMemory) {
  SKIP_UNLESS_ADDRESS_SPACE_CAN_BE_LIMITED();
  const std::size_t big = 256 * mib;
  const Shape shapes[] = {
      {"zero bytes", big, '\0', {}, "\n", 1},
      {"zero bytes, then lines", big, '\0', "a 1\nb\n", "a " N "\nb\n", 2},
      {"one word of letters", big, 'p', " 7\n",
       std::string(big, 'p') + " " N "\n", 1},
      {"one word of digits", big, '1', {}, N "\n", 1},
      {"a word of letters, then a trigger", big, 'p', "@x fim\n",
       "E-MAIL fim\n", 1},
  };
  for (const Shape& s : shapes) {
    TempDir dir;
    const std::string in = dir.file("in");
    write_filled(in, s.size, s.fill, s.tail);
    RunOptions options;
    options.address_space_limit = 100 * mib;
    const auto r = run_uniform({in}, options);
    EXPECT_EQ(r.exit_status, 0) << s.name << ": " << r.out.substr(0, 100);
    EXPECT_TRUE(r.out == progress(s.sentences)) << s.name;
    EXPECT_TRUE(read_file(in + ".uniform") == s.output) << s.name;
  }
}

TEST(Limits, ColonsAfterDigitsAreCutPoints) {
  SKIP_UNLESS_ADDRESS_SPACE_CAN_BE_LIMITED();
  // "1:1:1:..." has no space or newline to cut at, and grows 3.5 times.
  TempDir dir;
  const std::string in = dir.file("in");
  std::string input;
  input.reserve(64 * mib);
  while (input.size() < 64 * mib) input += "1:";
  write_file(in, input);
  RunOptions options;
  options.address_space_limit = 100 * mib;
  const auto r = run_uniform({in}, options);
  EXPECT_EQ(r.exit_status, 0) << r.out.substr(0, 100);
  EXPECT_EQ(r.out, "Sentence 1\n");
  const std::string out = read_file(in + ".uniform");
  std::string want;
  want.reserve(out.size());
  for (std::size_t i = 0; i < input.size() / 2; ++i) want += N ":";
  want += '\n';
  EXPECT_TRUE(out == want);
}

#undef N

}  // namespace
