// A program that links the library keeps its signals as they are: making
// an output file installs no handler and leaves the signal mask alone.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "uniform/normalise.h"

namespace {

struct Dispositions {
  std::vector<void (*)(int)> handlers;
  sigset_t mask;
};

Dispositions current() {
  Dispositions d;
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction action {};
    ::sigaction(sig, nullptr, &action);
    d.handlers.push_back(action.sa_handler);
  }
  ::pthread_sigmask(SIG_SETMASK, nullptr, &d.mask);
  return d;
}

TEST(NormaliseFile, InstallsNoSignalHandler) {
  const test_support::TempDir dir;
  const std::string in = dir.file("a.txt");
  std::ofstream(in, std::ios::binary) << "ano 2024\n";
  const Dispositions before = current();
  EXPECT_EQ(uniform::normalise_file(in, "", {}), 1u);
  const Dispositions after = current();
  for (int sig = 1; sig < NSIG; ++sig) {
    EXPECT_EQ(after.handlers[static_cast<std::size_t>(sig - 1)],
              before.handlers[static_cast<std::size_t>(sig - 1)])
        << "signal " << sig;
    EXPECT_EQ(::sigismember(&after.mask, sig), ::sigismember(&before.mask, sig))
        << "signal " << sig;
  }
}

}  // namespace
