#include "target.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace test_support {

bool windows_target() {
  const char* target = ::getenv("UNIFORM_TARGET");
  return target != nullptr && std::string_view(target) == "windows";
}

bool user_emulated() {
  const char* launcher = ::getenv("UNIFORM_LAUNCHER");
  if (launcher == nullptr) return false;
  std::string_view program(launcher);
  program = program.substr(0, program.find(' '));
  program = program.substr(program.rfind('/') + 1);
  return program.starts_with("qemu-");
}

std::string text_bytes(std::string_view text) {
  if (!windows_target()) return std::string(text);
  std::string bytes;
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

std::string text_read(std::string_view bytes) {
  if (!windows_target()) return std::string(bytes);
  bytes = bytes.substr(0, bytes.find('\x1A'));
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      continue;
    }
    text += bytes[i];
  }
  return text;
}

namespace {

// ctest's SKIP_RETURN_CODE for the suite: GTEST_SKIP in a global set-up
// still reports the tests as passed, so the process ends with this instead.
constexpr int skipped_status = 77;

[[noreturn]] void skip_every_test(const std::string& reason) {
  std::cout << "[  SKIPPED ] every test: " << reason << std::endl;
  std::exit(skipped_status);
}

// When the program runs through a launcher that a set-up step prepares
// (Wine and its prefix), that step leaves "ready" in the file named by
// $UNIFORM_LAUNCHER_READY, or the reason why the launcher cannot run. Every
// test is then skipped with that reason, so that a machine without the
// launcher reports skips, never passes.
class LauncherCheck final : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* ready = ::getenv("UNIFORM_LAUNCHER_READY");
    if (ready == nullptr) return;
    std::ifstream in(ready);
    std::string status;
    if (!std::getline(in, status)) {
      skip_every_test(std::string("launcher not prepared: no ") + ready);
    }
    if (status != "ready") skip_every_test("launcher cannot run: " + status);
    const char* binary = ::getenv("UNIFORM_BINARY");
    if (binary == nullptr || !std::filesystem::exists(binary)) {
      skip_every_test(std::string("program not built: ") +
                      (binary ? binary : "(unset)"));
    }
  }
};

const auto* const launcher_check =
    ::testing::AddGlobalTestEnvironment(new LauncherCheck);

}  // namespace

}  // namespace test_support
