// Runs the built uniform binary as a child process, as a user would.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace test_support {

enum class Stdout {
  capture,      // into a file, read back afterwards
  closed,       // descriptors 0 and 1 closed before the program starts
  broken_pipe,  // a pipe whose reading end is already closed
};

struct RunOptions {
  Stdout stdout_mode = Stdout::capture;
  std::optional<unsigned long> file_size_limit;  // bytes, RLIMIT_FSIZE
  std::optional<unsigned> user_id;               // needs root
  std::optional<unsigned long> address_space_limit;  // bytes, RLIMIT_AS
  std::optional<unsigned long> process_limit;        // RLIMIT_NPROC
};

struct RunResult {
  int exit_status = -1;  // -1 when the child did not exit normally
  std::string out;       // standard output, when captured
};

// The program under test: $UNIFORM_BINARY, run through $UNIFORM_LAUNCHER
// (split at spaces) when that is set.
RunResult run_uniform(const std::vector<std::string>& args,
                      const RunOptions& options = {});

bool running_as_root();

}  // namespace test_support
