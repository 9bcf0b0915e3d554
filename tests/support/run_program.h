// Runs the built uniform binary as a child process, as a user would.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"

namespace test_support {

enum class Stdout {
  capture,      // into a file, read back afterwards
  closed,       // descriptors 0 and 1 closed before the program starts
  broken_pipe,  // a pipe whose reading end is already closed
};

// How a shell opens a file for a redirection.
enum class Redirect {
  truncate,    // "> file": created or emptied
  append,      // ">> file"
  read_write,  // "<> file": created if missing, never emptied
};

struct RunOptions {
  Stdout stdout_mode = Stdout::capture;
  std::optional<unsigned long> file_size_limit;      // bytes, RLIMIT_FSIZE
  std::optional<unsigned> user_id;                   // needs root
  std::optional<unsigned long> address_space_limit;  // bytes, RLIMIT_AS
  std::optional<unsigned long> process_limit;        // RLIMIT_NPROC
  std::optional<unsigned long> core_size_limit;      // bytes, RLIMIT_CORE
  // With user_id: the supplementary groups it runs with; else root's.
  std::optional<std::vector<unsigned>> groups;
  std::optional<unsigned> umask;
  std::vector<int> ignored_signals;  // as nohup leaves SIGHUP
  // Standard output into this file, created or truncated first as a
  // shell's "> file" does; nothing is captured then.
  std::optional<std::string> stdout_file;
  Redirect stdout_redirect = Redirect::truncate;
  // Standard error into this file, as stdout_file; not captured then.
  std::optional<std::string> stderr_file;
  Redirect stderr_redirect = Redirect::truncate;
  // Descriptors closed before the program starts ("<&-", ">&-").
  std::vector<int> closed_descriptors;
  // Standard input from this file ("< file"); else the test's own.
  std::optional<std::string> stdin_file;
  // The variable that names the program: $UNIFORM_BINARY is uniform,
  // $UNIFORMCAT_BINARY the filter.
  const char* binary_variable = "UNIFORM_BINARY";
  // Standard error into a file, read back as RunResult::err.
  bool capture_stderr = false;
  // Variables set for the program, over the test's own.
  std::vector<std::pair<std::string, std::string>> environment;
  // The system refuses the program a file without a name (O_TMPFILE), as
  // a file system without them does; only where unnamed_files_refusable().
  bool refuse_unnamed_files = false;
};

struct RunResult {
  int exit_status = -1;  // -1 when the child did not exit normally
  int signal = 0;        // the signal that ended it, if one did
  bool hung = false;     // killed by the hang guard of Child::wait
  std::string out;       // standard output, when captured
  std::string err;       // standard error, when captured
};

// A run of the program that goes on while the test acts on it.
class Child {
 public:
  // capture: the file that standard output goes to, if any, in its own
  // folder that goes with the child.
  Child(pid_t pid, std::unique_ptr<TempDir> capture_dir, std::string capture,
        std::string capture_err = {});
  // Kills and reaps a child that is still running: a failed test leaves
  // nothing behind.
  ~Child();
  Child(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  void send_signal(int sig) const;
  // Whether it has not ended yet (it is not reaped by asking).
  bool running() const;
  // Standard output so far, when captured.
  std::string out() const;
  // Waits for the end; a child still running after `guard` is killed and
  // reported as hung. No guard: waits as long as it takes.
  RunResult wait(std::optional<std::chrono::seconds> guard = std::nullopt);

 private:
  pid_t pid_;
  std::unique_ptr<TempDir> capture_dir_;
  std::string capture_;
  std::string capture_err_;
};

Child start_uniform(const std::vector<std::string>& args,
                    const RunOptions& options = {});

// The program under test: $UNIFORM_BINARY, run through $UNIFORM_LAUNCHER
// (split at spaces) when that is set.
RunResult run_uniform(const std::vector<std::string>& args,
                      const RunOptions& options = {});

bool running_as_root();

// Whether RunOptions::refuse_unnamed_files can be had here: Linux, on a
// processor whose system calls the filter knows, not under an emulator
// that keeps the filter from the program.
bool unnamed_files_refusable();

void sleep_briefly();

// Polls until done() holds, for at most `guard`; false when it never did.
// Only a guard against a hang: a test that needs it to hold asserts it.
template <typename Done>
bool wait_until(Done done,
                std::chrono::seconds guard = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + guard;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    sleep_briefly();
  }
  return true;
}

}  // namespace test_support
