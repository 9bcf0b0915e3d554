// What the program under test is built for, and the bytes its text streams
// write there: the tests expect what a user of that system gets.
#pragma once

#include <string>
#include <string_view>

namespace test_support {

// True when the program under test is the Windows build ($UNIFORM_TARGET
// is "windows"), run through a launcher such as Wine.
bool windows_target();

// True when the program under test runs under qemu-user: $UNIFORM_LAUNCHER
// starts with a qemu-ARCH program. It emulates the processor and passes
// the system's calls on, but not all of them as the kernel would.
bool user_emulated();

// The bytes that the program's output file or standard output holds for
// text: every LF as CR LF on Windows, text unchanged elsewhere.
std::string text_bytes(std::string_view text);

// The text that the program reads from a file of these bytes: on Windows,
// each CR LF as LF and nothing from the first 0x1A on; elsewhere the bytes.
std::string text_read(std::string_view bytes);

}  // namespace test_support

// Skips a test whose subject does not exist in the Windows build, or that
// the machine cannot provoke for it; the reason is shown with the skip.
#define SKIP_ON_WINDOWS(reason)                       \
  do {                                                \
    if (test_support::windows_target()) {             \
      GTEST_SKIP() << "not on Windows: " << (reason); \
    }                                                 \
  } while (false)

// Skips a test of what qemu-user does not pass on to the program; the test
// runs on the target's own processors.
#define SKIP_UNDER_EMULATION(reason)                       \
  do {                                                     \
    if (test_support::user_emulated()) {                   \
      GTEST_SKIP() << "not under qemu-user: " << (reason); \
    }                                                      \
  } while (false)

#define SKIP_UNLESS_WINDOWS(reason)                 \
  do {                                              \
    if (!test_support::windows_target()) {          \
      GTEST_SKIP() << "Windows only: " << (reason); \
    }                                               \
  } while (false)
