// Every way a run can fail, provoked for real where the machine allows it:
// the exact line on standard output, the exit status, and what happened to
// the files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
using test_support::Stdout;
using test_support::TempDir;
using test_support::text_bytes;
using test_support::write_file;

#define N "N\xDAMERO"

// A Latin-1 text of about the given size, with a number on every line.
std::string text(std::size_t size) {
  std::string s;
  for (int i = 0; s.size() < size; ++i) {
    s += "Linha " + std::to_string(i) + " de texto em portugu\xEAs.\n";
  }
  return s;
}

// The lines printed before an error: "Sentence 1\n" up to some number, as
// far as the run got, then the error line.
::testing::AssertionResult progress_then(const std::string& out,
                                         const std::string& error_text) {
  const std::string error_line = text_bytes(error_text);
  if (out.size() < error_line.size() ||
      out.compare(out.size() - error_line.size(), error_line.size(),
                  error_line) != 0) {
    return ::testing::AssertionFailure()
           << "does not end with the error: " << out.substr(0, 200);
  }
  std::string progress = out.substr(0, out.size() - error_line.size());
  std::string want;
  for (int i = 1; want.size() < progress.size(); ++i) {
    want += text_bytes("Sentence " + std::to_string(i) + "\n");
  }
  if (want != progress) {
    return ::testing::AssertionFailure() << "progress lines are not 1..n";
  }
  return ::testing::AssertionSuccess();
}

TEST(Errors, NoArgument) {
  const auto r = run_uniform({});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out,
            text_bytes("\tERROR: no input file given (usage: uniform FILE)\n"));
}

TEST(Errors, MissingInput) {
  TempDir dir;
  const std::string in = dir.file("missing.txt");
  const auto r = run_uniform({in});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, text_bytes("\tERROR: can not open file " + in + "\n"));
  EXPECT_FALSE(exists(in + ".uniform"));
}

TEST(Errors, DirectoryAsInput) {
  TempDir dir;
  const std::string in = dir.file("folder");
  fs::create_directory(in);
  const auto r = run_uniform({in});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, text_bytes("\tERROR: can not open file " + in + "\n"));
  EXPECT_FALSE(exists(in + ".uniform"));
}

TEST(Errors, OutputPathIsADirectory) {
  TempDir dir;
  const std::string in = dir.file("a.txt");
  write_file(in, "1\n");
  fs::create_directory(in + ".uniform");
  const auto r = run_uniform({in});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out,
            text_bytes("\tERROR: can not create file " + in + ".uniform\n"));
}

TEST(Errors, OutputNameTooLong) {
  SKIP_ON_WINDOWS(
      "the whole path ends at MAX_PATH (260) before a name does "
      "(Windows.PathsBeyondMaxPath)");
  // A name that fits the system until ".uniform" is appended.
  TempDir dir;
  const std::string in = dir.file(std::string(250, 'n'));
  write_file(in, "1\n");
  const auto r = run_uniform({in});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out,
            text_bytes("\tERROR: can not create file " + in + ".uniform\n"));
}

TEST(Errors, LongPathIsUsedWhole) {
  SKIP_ON_WINDOWS(
      "the ANSI file calls take paths up to MAX_PATH (260) bytes "
      "(Windows.PathsBeyondMaxPath)");
  TempDir dir;
  fs::path deep = dir.path();
  for (int i = 0; i < 8; ++i)
    deep /= std::string(100, static_cast<char>('a' + i));
  fs::create_directories(deep);
  const std::string in = (deep / "texto.txt").string();
  ASSERT_GT(in.size(), 800u);
  write_file(in, "ano 2024\n");
  const auto r = run_uniform({in});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(read_file(in + ".uniform"), text_bytes("ano " N "\n"));
}

TEST(Errors, UnwritableFolder) {
  SKIP_ON_WINDOWS(
      "runs the program as another unix user, and Wine refuses a prefix "
      "that user does not own");
  TempDir dir;
  const std::string folder = dir.file("ro");
  fs::create_directory(folder);
  const std::string in = folder + "/a.txt";
  write_file(in, "1\n");
  RunOptions options;
  if (test_support::running_as_root()) {
    options.user_id = 65534;  // root writes anywhere: run as nobody instead
    fs::permissions(dir.path(), fs::perms::all, fs::perm_options::replace);
  }
  fs::permissions(folder,
                  fs::perms::owner_read | fs::perms::owner_exec |
                      fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::replace);
  const auto r = run_uniform({in}, options);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out,
            text_bytes("\tERROR: can not create file " + in + ".uniform\n"));
  EXPECT_FALSE(exists(in + ".uniform"));
}

TEST(Errors, OutputIsTheInputThroughASymlink) {
  TempDir dir;
  const std::string in = dir.file("a.txt");
  write_file(in, "dados 123\n");
  fs::create_symlink("a.txt", in + ".uniform");
  const auto r = run_uniform({in});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, text_bytes("\tERROR: can not create file " + in +
                              ".uniform: it is the input file\n"));
  EXPECT_EQ(read_file(in), "dados 123\n");
}

TEST(Errors, OutputIsTheInputThroughAHardLink) {
  TempDir dir;
  const std::string in = dir.file("a.txt");
  write_file(in, "dados 123\n");
  fs::create_hard_link(in, in + ".uniform");
  const auto r = run_uniform({in});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, text_bytes("\tERROR: can not create file " + in +
                              ".uniform: it is the input file\n"));
  EXPECT_EQ(read_file(in), "dados 123\n");
}

TEST(Errors, WriteToAFullDevice) {
  TempDir dir;
  const std::string in = dir.file("a.txt");
  write_file(in, text(1000));
  fs::create_symlink("/dev/full", in + ".uniform");
  const auto r = run_uniform({in});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(
      progress_then(r.out, "\tERROR: can not write file " + in + ".uniform\n"));
}

TEST(Errors, FileSizeLimit) {
  SKIP_ON_WINDOWS(
      "RLIMIT_FSIZE is a POSIX limit: under Wine its SIGXFSZ ends wine "
      "itself, and Windows has no such limit");
  // The limit holds for standard output too, when it is a file: long lines
  // keep the progress lines well under it.
  TempDir dir;
  const std::string in = dir.file("a.txt");
  std::string input;
  while (input.size() < (1u << 20)) {
    input += std::string(2000, 'x') + " 12\n";
  }
  write_file(in, input);
  RunOptions options;
  options.file_size_limit = 100000;
  const auto r = run_uniform({in}, options);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(
      progress_then(r.out, "\tERROR: can not write file " + in + ".uniform\n"));
  EXPECT_LE(fs::file_size(in + ".uniform"), 100000u);
}

TEST(Errors, FullFileSystem) {
  if (!test_support::running_as_root()) {
    GTEST_SKIP() << "mounting a small tmpfs needs root";
  }
  TempDir dir;
  const std::string mnt = dir.file("small");
  fs::create_directory(mnt);
  if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  const std::string in = mnt + "/a.txt";
  write_file(in, text(160000));
  const auto r = run_uniform({in});
  ::umount2(mnt.c_str(), MNT_DETACH);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(
      progress_then(r.out, "\tERROR: can not write file " + in + ".uniform\n"));
}

TEST(Errors, ReadErrorOnTheInput) {
  // Reading /proc/self/mem at offset 0 fails with EIO: a real read error
  // on a file that opened fine.
  TempDir dir;
  const std::string in = dir.file("mem");
  fs::create_symlink("/proc/self/mem", in);
  const auto r = run_uniform({in});
  if (r.out.find("can not open") != std::string::npos) {
    GTEST_SKIP() << "/proc/self/mem cannot be opened here";
  }
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, text_bytes("\tERROR: can not read file " + in + "\n"));
}

TEST(Errors, BrokenStandardOutputDoesNotStopTheWork) {
  TempDir dir;
  const std::string in = dir.file("a.txt");
  write_file(in, text(2u << 20));
  ASSERT_EQ(run_uniform({in}).exit_status, 0);
  const std::string want = read_file(in + ".uniform");
  ASSERT_NE(want.find("Linha " N " de texto"), std::string::npos);
  for (Stdout mode : {Stdout::broken_pipe, Stdout::closed}) {
    RunOptions options;
    options.stdout_mode = mode;
    fs::remove(in + ".uniform");
    const auto r = run_uniform({in}, options);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(read_file(in + ".uniform") == want)
        << "output spoiled with standard output "
        << (mode == Stdout::closed ? "closed" : "a broken pipe");
  }
}

#undef N

}  // namespace
