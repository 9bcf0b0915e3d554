// Every way a run can fail, provoked for real where the machine allows it:
// the exact line on standard output, the exit status, and what happened to
// the files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files_in_play.h"
#include "support/run_program.h"
#include "support/target.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::exists;
using test_support::left_as_before;
using test_support::names_in;
using test_support::progress_then;
using test_support::read_file;
using test_support::run_uniform;
using test_support::RunOptions;
using test_support::RunResult;
using test_support::SmallTmpfs;
using test_support::start_uniform;
using test_support::Stdout;
using test_support::TempDir;
using test_support::text_bytes;
using test_support::UnwritableFolder;
using test_support::write_file;

using Names = std::vector<std::string>;

#define N "N\xDAMERO"

const std::string earlier_output =
    "a sa\xED"
    "da de antes\n";

// A Latin-1 text of about the given size, with a number on every line.
std::string text(std::size_t size) {
  std::string s;
  for (int i = 0; s.size() < size; ++i) {
    s += "Linha " + std::to_string(i) + " de texto em portugu\xEAs.\n";
  }
  return s;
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
  RunResult r;
  {
    // The folder takes no new file: the output would be written in place.
    const UnwritableFolder unwritable(dir.path(), folder, options);
    r = run_uniform({in}, options);
  }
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

TEST(Errors, FileSizeLimit) {
  SKIP_ON_WINDOWS(
      "RLIMIT_FSIZE is a POSIX limit: under Wine its SIGXFSZ ends wine "
      "itself, and Windows has no such limit");
  // The limit holds for standard output too, when it is a file: long lines
  // keep the progress lines well under it.
  std::string input;
  while (input.size() < (1u << 20)) {
    input += std::string(2000, 'x') + " 12\n";
  }
  for (bool earlier : {false, true}) {
    TempDir dir;
    const std::string in = dir.file("a.txt");
    write_file(in, input);
    if (earlier) write_file(in + ".uniform", earlier_output);
    RunOptions options;
    options.file_size_limit = 100000;
    const auto r = run_uniform({in}, options);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(progress_then(
        r.out, "\tERROR: can not write file " + in + ".uniform\n"));
    EXPECT_TRUE(left_as_before(in, earlier, earlier_output));
  }
}

TEST(Errors, ALongWordThatEndsAsItsLabelNeedsNoRoomForItself) {
  SKIP_ON_WINDOWS(
      "RLIMIT_FSIZE is a POSIX limit: under Wine its SIGXFSZ ends wine "
      "itself, and Windows has no such limit");
  // Under a 1 MiB file size limit (ulimit -f 1024): a word of up to 8 MiB
  // is held in memory until it ends, so one that ends as its label costs
  // the output 7 bytes; a longer one is written as it is read, and the
  // limit then stops it.
  struct Case {
    std::size_t length;
    const char* last;
    std::string output;  // "" for a run that fails
  };
  const Case cases[] = {
      {5u << 20, "7", "a " N " b\n"},
      {5u << 20, "@x", "a E-MAIL b\n"},
      {(8u << 20) - 10, "www", "a SITE b\n"},
      {9u << 20, "7", ""},
  };
  for (const Case& c : cases) {
    const std::string shown =
        std::to_string(c.length) + " bytes, then " + c.last;
    TempDir dir;
    const std::string in = dir.file("a.txt");
    write_file(in, "a " + std::string(c.length, 'x') + c.last + " b\n");
    RunOptions options;
    options.file_size_limit = 1u << 20;
    const auto r = run_uniform({in}, options);
    if (!c.output.empty()) {
      EXPECT_EQ(r.exit_status, 0) << shown;
      EXPECT_EQ(r.out, "Sentence 1\n") << shown;
      EXPECT_EQ(read_file(in + ".uniform"), c.output) << shown;
    } else {
      EXPECT_EQ(r.exit_status, 1) << shown;
      EXPECT_EQ(r.out, "\tERROR: can not write file " + in + ".uniform\n")
          << shown;
      EXPECT_TRUE(left_as_before(in, false, "")) << shown;
    }
  }
}

TEST(Errors, FullFileSystem) {
  for (bool earlier : {false, true}) {
    TempDir dir;
    const std::string mnt = dir.file("small");
    SmallTmpfs small(mnt, "256k");
    if (!small.error().empty()) GTEST_SKIP() << small.error();
    const std::string in = mnt + "/a.txt";
    write_file(in, text(160000));
    if (earlier) write_file(in + ".uniform", earlier_output);
    const auto r = run_uniform({in});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(progress_then(
        r.out, "\tERROR: can not write file " + in + ".uniform\n"));
    EXPECT_TRUE(left_as_before(in, earlier, earlier_output));
  }
}

TEST(Errors, OutputThatCannotTakeItsPlace) {
  SKIP_ON_WINDOWS("no FIFOs");
  // A directory put at the output path while the run reads a FIFO: the
  // whole output cannot be renamed over it.
  TempDir dir;
  const std::string in = dir.file("a.txt");
  test_support::FifoWriter writer(in);
  auto child = start_uniform({in});
  ASSERT_TRUE(writer.opened());
  ASSERT_TRUE(writer.write("ano 2024\n", child));
  ASSERT_TRUE(test_support::wait_until([&] {
    return test_support::output_written(child, in + ".uniform") >= 0;
  }));
  fs::create_directory(in + ".uniform");
  writer.close();
  const auto r = child.wait(std::chrono::seconds(60));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out,
            "Sentence 1\n\tERROR: can not write file " + in + ".uniform\n");
  EXPECT_EQ(names_in(dir.path()), (Names{"a.txt", "a.txt.uniform"}));
  EXPECT_TRUE(fs::is_empty(in + ".uniform"));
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
    if (mode == Stdout::closed && test_support::windows_target()) {
      // Wine hands the Unix descriptors it finds closed to files of its own;
      // with 0 and 1 both closed its connection to the Wine server can land
      // there and break under load ("Protocol error: ... partial recvmsg"),
      // before the program runs. That is Wine's failure, not the program's,
      // so under Wine only standard output is closed.
      options.closed_descriptors = {1};
    } else {
      options.stdout_mode = mode;
    }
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
