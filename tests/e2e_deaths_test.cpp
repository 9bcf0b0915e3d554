// A run that dies in the middle, of any signal: nothing of its own is left
// beside the output, and an earlier output is as it was. The output has no
// name until it is whole where the file system allows it (SIGKILL then
// leaves nothing either); the named temporary file, where it does not, is
// removed by the handlers before the process dies of the signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files_in_play.h"
#include "support/run_program.h"
#include "support/target.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::Child;
using test_support::FifoWriter;
using test_support::left_as_before;
using test_support::output_written;
using test_support::RunOptions;
using test_support::SmallTmpfs;
using test_support::start_uniform;
using test_support::temp_file_of;
using test_support::TempDir;
using test_support::wait_until;
using test_support::write_file;

constexpr std::chrono::seconds hang_guard(60);

const std::string earlier_output =
    "a sa\xED"
    "da de antes\n";

// Lines with numbers in them, a few MiB: more than the run has read when
// the signal comes.
std::string numbered_lines() {
  std::string s;
  for (int i = 0; s.size() < (4u << 20); ++i) {
    s += "Linha ";
    s += std::to_string(i);
    s += " em portugu\xEAs.\n";
  }
  return s;
}

// Every signal whose default action ends the process, but those the
// program ignores (SIGPIPE and SIGXFSZ, which it reports as write
// failures). The sanitizers handle the faults themselves.
std::vector<int> ending_signals() {
  std::vector<int> signals = {
      SIGHUP,  SIGINT,    SIGQUIT, SIGTERM,  SIGUSR1,     SIGUSR2,
      SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,  SIGIO,       SIGSYS,
      SIGTRAP, SIGABRT,   SIGPWR,  SIGRTMIN, SIGRTMIN + 5};
#if !UNIFORM_SANITISED
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) signals.push_back(sig);
#endif
  return signals;
}

enum class Temp { unnamed, named };

// Starts a run on a FIFO in folder, with an earlier output there or not,
// and waits until it has written some of its output; then sends sig and
// checks what it left.
void die_in_the_middle(const std::string& folder, int sig, bool earlier,
                       Temp temp, const std::string& what) {
  const std::string in = folder + "/a.txt";
  const std::string out = in + ".uniform";
  if (earlier) write_file(out, earlier_output);
  RunOptions options;
  options.core_size_limit = 0;
  options.refuse_unnamed_files = temp == Temp::named;
  FifoWriter writer(in);
  Child child = start_uniform({in}, options);
  ASSERT_TRUE(writer.opened()) << what;
  ASSERT_TRUE(writer.write(numbered_lines(), child)) << what;
  ASSERT_TRUE(wait_until([&] { return output_written(child, out) > 0; }))
      << what << ": no output was written";
  // The file being written has its hidden name, or none at all.
  EXPECT_EQ(temp_file_of(out).empty(), temp == Temp::unnamed) << what;
  child.send_signal(sig);
  const auto r = child.wait(hang_guard);
  writer.close();
  EXPECT_EQ(r.signal, sig) << what;
  EXPECT_TRUE(left_as_before(in, earlier, earlier_output)) << what;
  fs::remove(in);
  fs::remove(out);
}

std::string shown(int sig, bool earlier) {
  std::string what = ::strsignal(sig);
  what += earlier ? ", earlier output" : ", no output";
  return what;
}

TEST(Deaths, AnySignalLeavesNoTemporaryFile) {
  SKIP_ON_WINDOWS("POSIX signals; the console events are tested on their own");
  const TempDir dir;
  for (int sig : ending_signals()) {
    for (bool earlier : {false, true}) {
      die_in_the_middle(dir.path(), sig, earlier, Temp::unnamed,
                        shown(sig, earlier));
    }
  }
}

// A test of its own: qemu-user keeps the highest real-time signal for
// itself.
TEST(Deaths, TheHighestRealTimeSignalLeavesNoTemporaryFile) {
  SKIP_ON_WINDOWS("POSIX signals");
  SKIP_UNDER_EMULATION("it does not pass SIGRTMAX on to the program");
  const TempDir dir;
  for (bool earlier : {false, true}) {
    die_in_the_middle(dir.path(), SIGRTMAX, earlier, Temp::unnamed,
                      shown(SIGRTMAX, earlier));
  }
  // As TheNamedTemporaryFileIsRemovedOnAnySignal does for the others.
  if (test_support::unnamed_files_refusable()) {
    die_in_the_middle(dir.path(), SIGRTMAX, true, Temp::named,
                      shown(SIGRTMAX, true) + ", named");
  }
}

TEST(Deaths, TheNamedTemporaryFileIsRemovedOnAnySignal) {
  SKIP_ON_WINDOWS("POSIX signals; the console events are tested on their own");
  if (!test_support::unnamed_files_refusable()) {
    GTEST_SKIP() << "no seccomp filter here to refuse the program the "
                    "unnamed file that the file system gives (not Linux, "
                    "or under an emulator)";
  }
  const TempDir dir;
  for (int sig : ending_signals()) {
    die_in_the_middle(dir.path(), sig, true, Temp::named, shown(sig, true));
  }
}

// SIGKILL cannot be handled: the output had no name, so there is nothing
// to remove. Five runs killed in one folder leave nothing there.
void killed(const std::string& folder) {
  for (const char* run : {"run 1", "run 2", "run 3", "run 4", "run 5"}) {
    die_in_the_middle(folder, SIGKILL, run[4] % 2 == 0, Temp::unnamed, run);
  }
}

TEST(Deaths, KilledOnTheWorkFolderLeavesNothing) {
  SKIP_ON_WINDOWS("POSIX signals");
  const TempDir dir;
  killed(dir.path());
}

TEST(Deaths, KilledOnATmpfsLeavesNothing) {
  SKIP_ON_WINDOWS("POSIX signals");
  const TempDir dir;
  const std::string mnt = dir.file("tmpfs");
  SmallTmpfs small(mnt, "64m");
  if (!small.error().empty()) GTEST_SKIP() << small.error();
  killed(mnt);
}

}  // namespace
