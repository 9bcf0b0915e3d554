// What happens at the output path: the output is made beside it and put in
// its place whole, so nothing there is written through (a link, a file), a
// reader sees the old file or the new one, and a run that fails or is
// killed leaves the earlier output as it was and no file of its own; a
// FIFO or device there is written into, never replaced.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/files_in_play.h"
#include "support/run_program.h"
#include "support/target.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::Child;
using test_support::exists;
using test_support::FifoWriter;
using test_support::left_as_before;
using test_support::make_fifo;
using test_support::names_in;
using test_support::output_written;
using test_support::progress_lines;
using test_support::progress_then;
using test_support::read_file;
using test_support::run_uniform;
using test_support::RunOptions;
using test_support::RunResult;
using test_support::SmallTmpfs;
using test_support::start_uniform;
using test_support::temp_file_of;
using test_support::TempDir;
using test_support::text_bytes;
using test_support::UnwritableFolder;
using test_support::wait_until;
using test_support::write_file;

using Names = std::vector<std::string>;

constexpr std::chrono::seconds hang_guard(60);

#define N "N\xDAMERO"

// An input of about the given size with a number on every line, and the
// output file the program makes of it.
struct Text {
  std::string input;
  std::string output;
  std::size_t lines = 0;
};

Text numbered_lines(std::size_t size) {
  Text t;
  for (; t.input.size() < size; ++t.lines) {
    t.input += "Linha " + std::to_string(t.lines) + " em portugu\xEAs.\n";
    t.output += "Linha " N " em portugu\xEAs.\n";
  }
  t.output = text_bytes(t.output);
  return t;
}

const std::string earlier_output =
    "a sa\xED"
    "da de antes\n";

TEST(Output, LinksAtTheOutputPathAreReplacedNotWrittenThrough) {
  struct Case {
    const char* name;
    void (*make)(const std::string& other, const std::string& output);
  };
  const Case cases[] = {
      {"symbolic link",
       [](const std::string& other, const std::string& output) {
         fs::create_symlink(other, output);
       }},
      {"dangling symbolic link",
       [](const std::string& other, const std::string& output) {
         fs::create_symlink(other + ".gone", output);
       }},
      {"hard link",
       [](const std::string& other, const std::string& output) {
         fs::create_hard_link(other, output);
       }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string in = dir.file("a.txt");
    const std::string other = dir.file("other");
    write_file(in, "ano 2024\n");
    write_file(other, "outro 1\n");
    c.make(other, in + ".uniform");
    const auto r = run_uniform({in});
    EXPECT_EQ(r.exit_status, 0) << c.name;
    EXPECT_EQ(r.out, progress_lines(1)) << c.name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(in + ".uniform")))
        << c.name;
    EXPECT_EQ(fs::hard_link_count(in + ".uniform"), 1u) << c.name;
    EXPECT_EQ(read_file(in + ".uniform"), text_bytes("ano " N "\n")) << c.name;
    EXPECT_EQ(read_file(other), "outro 1\n") << c.name;
    EXPECT_EQ(fs::hard_link_count(other), 1u) << c.name;
    EXPECT_EQ(names_in(dir.path()), (Names{"a.txt", "a.txt.uniform", "other"}))
        << c.name;
  }
}

// Reads a FIFO to its end on a thread of its own, as a reader of a
// program's output would.
class FifoReader {
 public:
  explicit FifoReader(std::string path)
      : path_(std::move(path)), thread_([this] {
          const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
          if (fd < 0) return;
          char buffer[65536];
          ssize_t n;
          while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
            got_.append(buffer, static_cast<std::size_t>(n));
          }
          ::close(fd);
        }) {}
  ~FifoReader() { finish(); }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  // What was read, once every writer has gone. A reader that no writer
  // came to is let go by one that writes nothing.
  const std::string& finish() {
    if (thread_.joinable()) {
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      thread_.join();
    }
    return got_;
  }

 private:
  std::string path_;
  std::string got_;
  std::thread thread_;
};

TEST(Output, AFifoAtTheOutputPathIsWrittenIntoNotReplaced) {
  SKIP_ON_WINDOWS("the Windows build refuses a FIFO at the output path");
  for (const bool unwritable : {false, true}) {
    const char* what = unwritable ? "in a folder that takes no new file"
                                  : "in a folder that may be written";
    TempDir dir;
    const std::string folder = dir.file("in");
    fs::create_directory(folder);
    const std::string in = folder + "/a.txt";
    const std::string out = in + ".uniform";
    // A word longer than the program holds in memory: a FIFO cannot be cut
    // back once it is written, so its label must be known first.
    write_file(in, "ano 2024 " + std::string(9 << 20, 'x') + "7 fim\n");
    ASSERT_TRUE(make_fifo(out));
    fs::permissions(out, fs::perms::all, fs::perm_options::replace);
    RunOptions options;
    RunResult r;
    std::string got;
    {
      std::optional<UnwritableFolder> closed;
      if (unwritable) closed.emplace(dir.path(), folder, options);
      FifoReader reader(out);
      r = start_uniform({in}, options).wait(hang_guard);
      got = reader.finish();
    }
    ASSERT_FALSE(r.hung) << what;
    EXPECT_EQ(r.exit_status, 0) << what;
    EXPECT_EQ(r.out, progress_lines(1)) << what;
    EXPECT_TRUE(got == text_bytes("ano " N " " N " fim\n"))
        << what << ": " << got.size() << " bytes";
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(out))) << what;
    EXPECT_EQ(names_in(folder), (Names{"a.txt", "a.txt.uniform"})) << what;
  }
}

TEST(Output, ADeviceAtTheOutputPathIsWrittenIntoNotReplaced) {
  SKIP_ON_WINDOWS("the Windows build refuses a device at the output path");
  if (!test_support::running_as_root()) {
    GTEST_SKIP() << "only root makes device nodes";
  }
  // Nodes of the kernel's null (1,3) and full (1,7) devices in the test's
  // folder: one takes every write, the other fails every write, which a
  // run that wrote into it must report.
  struct Case {
    const char* name;
    unsigned minor;
    int exit_status;
  };
  const Case cases[] = {{"null", 3, 0}, {"full", 7, 1}};
  for (const Case& c : cases) {
    TempDir dir;
    const std::string in = dir.file("a.txt");
    const std::string out = in + ".uniform";
    const Text text = numbered_lines(100000);
    write_file(in, text.input);
    ASSERT_EQ(::mknod(out.c_str(), S_IFCHR | 0666, ::makedev(1, c.minor)), 0)
        << std::strerror(errno);
    const auto r = run_uniform({in});
    EXPECT_EQ(r.exit_status, c.exit_status) << c.name;
    if (c.exit_status == 0) {
      EXPECT_TRUE(r.out == progress_lines(text.lines)) << c.name;
    } else {
      EXPECT_TRUE(
          progress_then(r.out, "\tERROR: can not write file " + out + "\n"))
          << c.name;
    }
    struct stat st {};
    ASSERT_EQ(::lstat(out.c_str(), &st), 0) << c.name;
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << c.name << ": replaced";
    EXPECT_EQ(st.st_rdev, ::makedev(1, c.minor)) << c.name;
    EXPECT_EQ(names_in(dir.path()), (Names{"a.txt", "a.txt.uniform"}))
        << c.name;
  }
}

TEST(Output, AFullDeviceLinkedAtTheOutputPathIsReplaced) {
  SKIP_ON_WINDOWS(
      "Windows has no devices in folders; Wine shows one as no file at all "
      "and its MoveFileEx will not replace it, so it is refused before work");
  // /dev/full fails every write: written through, the run would fail.
  TempDir dir;
  const std::string in = dir.file("a.txt");
  const Text text = numbered_lines(100000);
  write_file(in, text.input);
  fs::create_symlink("/dev/full", in + ".uniform");
  const auto r = run_uniform({in});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(r.out == progress_lines(text.lines)) << r.out.substr(0, 200);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(in + ".uniform")));
  EXPECT_TRUE(read_file(in + ".uniform") == text.output);
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(Output, ExistingOutputIsReplacedWhole) {
  TempDir dir;
  const std::string in = dir.file("a.txt");
  const Text text = numbered_lines(1000);
  write_file(in, text.input);
  // Longer than the new output: nothing of it may be left at the end.
  write_file(in + ".uniform", std::string(50000, 'v'));
  const auto r = run_uniform({in});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(read_file(in + ".uniform") == text.output);
  EXPECT_EQ(names_in(dir.path()), (Names{"a.txt", "a.txt.uniform"}));
}

TEST(Output, AReadOnlyOutputIsRefusedBeforeWork) {
  SKIP_UNLESS_WINDOWS(
      "elsewhere a read-only output is replaced like any file in a folder "
      "that may be written");
  // MoveFileEx cannot replace a read-only file: nothing is done at all.
  // Wine shows a file without write permission as FILE_ATTRIBUTE_READONLY.
  TempDir dir;
  const std::string in = dir.file("a.txt");
  write_file(in, "ano 2024\n");
  write_file(in + ".uniform", earlier_output);
  fs::permissions(
      in + ".uniform",
      fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
      fs::perm_options::replace);
  const auto r = run_uniform({in});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "\tERROR: can not create file " + in + ".uniform\r\n");
  EXPECT_EQ(read_file(in + ".uniform"), earlier_output);
  EXPECT_EQ(names_in(dir.path()), (Names{"a.txt", "a.txt.uniform"}));
}

TEST(Output, PermissionBitsFollowTheInput) {
  SKIP_ON_WINDOWS("Windows files have no permission bits");
  struct Case {
    fs::perms input;
    unsigned umask;
    fs::perms output;
  };
  using P = fs::perms;
  const Case cases[] = {
      {P::owner_read | P::owner_write, 022, P::owner_read | P::owner_write},
      {P::owner_read | P::owner_write | P::group_read, 022,
       P::owner_read | P::owner_write | P::group_read},
      {P::owner_read | P::owner_write | P::group_read | P::others_read, 022,
       P::owner_read | P::owner_write | P::group_read | P::others_read},
      // The umask still applies, as to a copy.
      {P::owner_read | P::owner_write | P::group_all | P::others_all, 027,
       P::owner_read | P::owner_write | P::group_read | P::group_exec},
  };
  for (const Case& c : cases) {
    for (bool earlier : {false, true}) {
      TempDir dir;
      const std::string in = dir.file("a.txt");
      write_file(in, "ano 2024\n");
      fs::permissions(in, c.input, fs::perm_options::replace);
      if (earlier) {
        // An earlier output's own bits do not carry over: it is replaced.
        write_file(in + ".uniform", earlier_output);
        fs::permissions(in + ".uniform", P::all, fs::perm_options::replace);
      }
      RunOptions options;
      options.umask = c.umask;
      const auto r = run_uniform({in}, options);
      const auto input_bits = static_cast<unsigned>(c.input);
      EXPECT_EQ(r.exit_status, 0) << std::oct << input_bits;
      EXPECT_EQ(read_file(in + ".uniform"), "ano " N "\n");
      EXPECT_EQ(fs::status(in + ".uniform").permissions(), c.output)
          << std::oct << input_bits << " umask " << c.umask
          << (earlier ? " over an earlier output" : "");
    }
  }
}

TEST(Output, TheOutputTakesTheInputsOwnerAndGroup) {
  SKIP_ON_WINDOWS("Windows files have no POSIX owner");
  if (!test_support::running_as_root()) {
    GTEST_SKIP() << "only root can own files as another user";
  }
  // nobody (65534) owns the input. As root, the output is the input's
  // user's, as gzip and cp -p leave it; as nobody, its group is the
  // input's where nobody is in that group, and nobody's own otherwise.
  constexpr unsigned nobody = 65534;
  constexpr unsigned users = 100;
  constexpr unsigned adm = 4;
  struct Case {
    const char* name;
    bool as_root;
    unsigned group;       // the input's
    unsigned want_group;  // the output's
    bool named_temp;      // the forced named temporary file
  };
  const Case cases[] = {
      {"root, the input's user and group", true, users, users, false},
      {"root, through a named temporary file", true, users, users, true},
      {"nobody, a group of theirs", false, users, users, false},
      {"nobody, a group not theirs", false, adm, nobody, false},
  };
  for (const Case& c : cases) {
    if (c.named_temp && !test_support::unnamed_files_refusable()) continue;
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all, fs::perm_options::replace);
    const std::string in = dir.file("a.txt");
    write_file(in, "ano 2024\n");
    write_file(in + ".uniform", earlier_output);
    for (const std::string& file : {in, in + ".uniform"}) {
      ASSERT_EQ(::chown(file.c_str(), nobody, c.group), 0) << c.name;
      ::chmod(file.c_str(), 0640);
    }
    RunOptions options;
    if (!c.as_root) {
      options.user_id = nobody;
      options.groups = std::vector<unsigned>{users};
    }
    options.refuse_unnamed_files = c.named_temp;
    const auto r = run_uniform({in}, options);
    EXPECT_EQ(r.exit_status, 0) << c.name;
    EXPECT_EQ(read_file(in + ".uniform"), "ano " N "\n") << c.name;
    struct stat st {};
    ASSERT_EQ(::stat((in + ".uniform").c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_uid, nobody) << c.name;
    EXPECT_EQ(st.st_gid, c.want_group) << c.name;
    EXPECT_EQ(st.st_mode & 07777, 0640u) << c.name;
    EXPECT_EQ(names_in(dir.path()), (Names{"a.txt", "a.txt.uniform"}))
        << c.name;
  }
}

TEST(Output, ANameThatJustFitsGetsAShortTemporaryName) {
  // The hidden temporary name is longer than the output's: it cannot be
  // made when the output's name is near the limit, and a shorter one is.
  TempDir dir;
  const std::string in =
      test_support::windows_target()
          ? dir.file(std::string(246 - dir.file("").size(), 'n'))  // MAX_PATH
          : dir.file(std::string(244, 'n'));                       // NAME_MAX
  write_file(in, "ano 2024\n");
  const auto r = run_uniform({in});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(read_file(in + ".uniform"), text_bytes("ano " N "\n"));
  const std::string name = fs::path(in).filename().string();
  EXPECT_EQ(names_in(dir.path()), (Names{name, name + ".uniform"}));
}

TEST(Output, TwoRunsOnOnePathEachLeaveAWholeOutput) {
  TempDir dir;
  const std::string in = dir.file("a.txt");
  const Text text = numbered_lines(8u << 20);
  write_file(in, text.input);
  write_file(in + ".uniform", earlier_output);
  Child first = start_uniform({in});
  Child second = start_uniform({in});
  const auto r1 = first.wait(hang_guard);
  const auto r2 = second.wait(hang_guard);
  EXPECT_EQ(r1.exit_status, 0);
  EXPECT_EQ(r2.exit_status, 0);
  EXPECT_TRUE(read_file(in + ".uniform") == text.output);
  EXPECT_EQ(names_in(dir.path()), (Names{"a.txt", "a.txt.uniform"}));
}

// Windows replaces no file that a process holds open: a reader of the old
// output (here a helper that lets others read, write and delete it) delays
// the move. One that lets go soon is waited for; one that keeps it fails
// the run, and the old output stays whole, with no temporary file left.
TEST(Output, AnOldOutputHeldOpenIsReplacedOnceLetGo) {
  SKIP_UNLESS_WINDOWS("elsewhere a file held open is replaced all the same");
  struct Case {
    const char* name;
    const char* held_ms;
    bool replaced;
  };
  for (const Case& c :
       {Case{"let go soon", "400", true}, Case{"kept", "20000", false}}) {
    TempDir dir;
    const std::string in = dir.file("a.txt");
    write_file(in, "ano 2024\n");
    write_file(in + ".uniform", earlier_output);
    RunOptions hold;
    hold.binary_variable = "UNIFORM_HOLD_OPEN_BINARY";
    Child holder = start_uniform({in + ".uniform", c.held_ms}, hold);
    ASSERT_TRUE(wait_until([&] { return holder.out() == "held\n"; })) << c.name;
    const auto r = run_uniform({in});
    if (c.replaced) {
      EXPECT_EQ(r.exit_status, 0) << c.name << ": " << r.out;
      EXPECT_EQ(read_file(in + ".uniform"), text_bytes("ano " N "\n"));
      EXPECT_EQ(names_in(dir.path()), (Names{"a.txt", "a.txt.uniform"}));
    } else {
      EXPECT_EQ(r.exit_status, 1) << c.name;
      EXPECT_TRUE(progress_then(
          r.out, "\tERROR: can not write file " + in + ".uniform\n"))
          << c.name;
      EXPECT_TRUE(left_as_before(in, true, earlier_output)) << c.name;
    }
  }
}

TEST(Output, StandardOutputIntoTheOldOutputFile) {
  // uniform a.txt > a.txt.uniform: the shell empties the old file and the
  // progress lines go there; the new output takes its name, clean.
  TempDir dir;
  const std::string in = dir.file("a.txt");
  const Text text = numbered_lines(300000);
  write_file(in, text.input);
  write_file(in + ".uniform", earlier_output);
  // A second name for the old file, to read what was written into it.
  fs::create_hard_link(in + ".uniform", dir.file("old"));
  RunOptions options;
  options.stdout_file = in + ".uniform";
  const auto r = run_uniform({in}, options);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(read_file(in + ".uniform") == text.output);
  EXPECT_TRUE(read_file(dir.file("old")) == progress_lines(text.lines));
  EXPECT_EQ(names_in(dir.path()), (Names{"a.txt", "a.txt.uniform", "old"}));
}

TEST(Output, ASignalRemovesTheTemporaryFileAndEndsTheRun) {
  SKIP_ON_WINDOWS(
      "POSIX signals; Wine gives no way to send a console ^C from a test");
  // The input is a FIFO the test keeps open: the run is surely in the
  // middle, with output written to its temporary file, when the signal
  // comes.
  const Text text = numbered_lines(1u << 20);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    for (bool earlier : {false, true}) {
      const std::string what = std::string(strsignal(sig)) +
                               (earlier ? ", earlier output" : ", no output");
      TempDir dir;
      const std::string in = dir.file("a.txt");
      if (earlier) write_file(in + ".uniform", earlier_output);
      FifoWriter writer(in);
      Child child = start_uniform({in});
      ASSERT_TRUE(writer.opened()) << what;
      ASSERT_TRUE(writer.write(text.input, child)) << what;
      ASSERT_TRUE(wait_until([&] {
        return output_written(child, in + ".uniform") > 0;
      })) << what
          << ": no output was written";
      // Meanwhile a reader of the output sees the earlier one, whole.
      if (earlier) {
        EXPECT_EQ(read_file(in + ".uniform"), earlier_output) << what;
      }
      child.send_signal(sig);
      const auto r = child.wait(hang_guard);
      writer.close();
      EXPECT_EQ(r.signal, sig) << what;
      EXPECT_EQ(r.exit_status, -1) << what;
      EXPECT_TRUE(left_as_before(in, earlier, earlier_output)) << what;
    }
  }
}

TEST(Output, ControlCRemovesTheTemporaryFileAndEndsTheRun) {
  SKIP_UNLESS_WINDOWS("the POSIX signals are tested on their own");
  // Wine passes SIGINT to the program as CTRL_C_EVENT. The program ends
  // with STATUS_CONTROL_C_EXIT (0xC000013A), as Windows' own handler does;
  // a POSIX parent sees its low byte. The input is a FIFO, which the
  // Windows build reads as a pipe under Wine.
  const Text text = numbered_lines(1u << 20);
  for (bool earlier : {false, true}) {
    TempDir dir;
    const std::string in = dir.file("a.txt");
    if (earlier) write_file(in + ".uniform", earlier_output);
    FifoWriter writer(in);
    Child child = start_uniform({in});
    ASSERT_TRUE(writer.opened());
    ASSERT_TRUE(writer.write(text.input, child));
    ASSERT_TRUE(wait_until([&] {
      const std::string temp = temp_file_of(in + ".uniform");
      std::error_code missing;
      return !temp.empty() && fs::file_size(temp, missing) > 0 && !missing;
    })) << "no output was written";
    child.send_signal(SIGINT);
    const auto r = child.wait(hang_guard);
    writer.close();
    EXPECT_EQ(r.exit_status, 0xC000013A & 0xFF);
    EXPECT_TRUE(left_as_before(in, earlier, earlier_output));
  }
}

TEST(Output, AnIgnoredHangUpStaysIgnored) {
  SKIP_ON_WINDOWS("POSIX signals");
  // As under nohup: the run goes on to a whole output.
  TempDir dir;
  const std::string in = dir.file("a.txt");
  const Text text = numbered_lines(1u << 20);
  RunOptions options;
  options.ignored_signals = {SIGHUP};
  FifoWriter writer(in);
  Child child = start_uniform({in}, options);
  ASSERT_TRUE(writer.opened());
  ASSERT_TRUE(writer.write(text.input.substr(0, 1000), child));
  ASSERT_TRUE(
      wait_until([&] { return output_written(child, in + ".uniform") >= 0; }));
  child.send_signal(SIGHUP);
  ASSERT_TRUE(writer.write(text.input.substr(1000), child));
  writer.close();
  const auto r = child.wait(hang_guard);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(read_file(in + ".uniform") == text.output);
  EXPECT_EQ(names_in(dir.path()), (Names{"a.txt", "a.txt.uniform"}));
}

TEST(Output, AWriteFailureEndsTheRunWhileTheInputStaysSilent) {
  // The writer of the FIFO keeps it open and writes nothing more: the
  // run that cannot write must not wait for more input to say so. On more
  // than one core the program reads all of this input ahead of its
  // writes, and is then waiting in a read that no data will end. Under
  // Wine the FIFO is one on which the Windows build cannot cancel a read.
  TempDir dir;
  const std::string mnt = dir.file("small");
  SmallTmpfs small(mnt, "256k");
  if (!small.error().empty()) GTEST_SKIP() << small.error();
  const std::string in = mnt + "/a.txt";
  const Text text = numbered_lines(1u << 20);
  FifoWriter writer(in);
  Child child = start_uniform({in});
  ASSERT_TRUE(writer.opened());
  // Fails once the program has read what fills the file system and gone.
  if (writer.write(text.input, child)) writer.wait_until_taken(child);
  const auto r = child.wait(hang_guard);
  ASSERT_FALSE(r.hung) << "the run waited for its silent input";
  writer.close();
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(
      progress_then(r.out, "\tERROR: can not write file " + in + ".uniform\n"));
  EXPECT_EQ(names_in(mnt), (Names{"a.txt"}));
}

TEST(Output, AReadOnlyFolderTakesTheOutputInPlaceOnlyAsAPlainFile) {
  SKIP_ON_WINDOWS(
      "runs the program as another unix user, and Wine refuses a prefix "
      "that user does not own");
  const std::string cannot = "\tERROR: can not create file ";
  struct Case {
    const char* name;
    // Puts what is at the output path; `other` is a file elsewhere that
    // the program could write.
    void (*make)(const std::string& output, const std::string& other);
    bool written;
  };
  const Case cases[] = {
      {"a plain file that may be written",
       [](const std::string& output, const std::string&) {
         write_file(output, std::string(5000, 'v'));
         fs::permissions(output, fs::perms::all, fs::perm_options::replace);
       },
       true},
      {"a symbolic link",
       [](const std::string& output, const std::string& other) {
         fs::create_symlink(other, output);
       },
       false},
      {"a hard link",
       [](const std::string& output, const std::string& other) {
         fs::create_hard_link(other, output);
       },
       false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string folder = dir.file("ro");
    fs::create_directory(folder);
    const std::string in = folder + "/a.txt";
    const std::string out = in + ".uniform";
    const std::string other = dir.file("other");
    // A word longer than the program holds in memory, written out as read
    // and cut back for its label: cutting back works in place too.
    write_file(in, "ano 2024 " + std::string(9 << 20, 'x') + "7 fim\n");
    write_file(other, "outro 1\n");
    fs::permissions(other, fs::perms::all, fs::perm_options::replace);
    c.make(out, other);
    struct stat before {};
    ::lstat(out.c_str(), &before);
    const Names names_before = names_in(folder);
    RunOptions options;
    RunResult r;
    {
      // The folder takes no new file: the output would be written in place.
      const UnwritableFolder unwritable(dir.path(), folder, options);
      r = start_uniform({in}, options).wait(hang_guard);
    }
    EXPECT_EQ(read_file(other), "outro 1\n") << c.name;
    EXPECT_EQ(names_in(folder), names_before) << c.name;
    if (c.written) {
      EXPECT_EQ(r.exit_status, 0) << c.name;
      EXPECT_EQ(read_file(out), "ano " N " " N " fim\n") << c.name;
      struct stat after {};
      ::lstat(out.c_str(), &after);
      EXPECT_EQ(after.st_ino, before.st_ino) << c.name << ": not in place";
    } else {
      EXPECT_EQ(r.exit_status, 1) << c.name;
      EXPECT_EQ(r.out, cannot + out + "\n") << c.name;
    }
  }
}

#undef N

}  // namespace
