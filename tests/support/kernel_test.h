// Tests that run once for every kernel built into the program, each run
// named after its kernel ("Suite.Test/avx2"): a failure names the kernel,
// the kernels run side by side, and a kernel added to the kernel table is
// tested with no change here. A kernel that this processor cannot run
// shows as skipped, with the reason.
//
//   KERNEL_TEST_SUITE(BlockEdges);
//   TEST_P(BlockEdges, RulesAcrossTheEdge) { ... kernel() ... }
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>

#include "kernels/kernel.h"
#include "support/test_texts.h"

namespace uniform {

// A kernel in GoogleTest's output ("GetParam() = avx2") by its name, not
// by its address.
inline void PrintTo(const Kernel* kernel, std::ostream* os) {
  *os << kernel->name;
}

}  // namespace uniform

namespace test_support {

class KernelTest : public ::testing::TestWithParam<const uniform::Kernel*> {
 protected:
  void SetUp() override {
    if (!uniform::runs_here(kernel())) {
      GTEST_SKIP() << "this processor lacks what the " << kernel().name
                   << " kernel needs";
    }
  }
  const uniform::Kernel& kernel() const { return *GetParam(); }
};

inline std::string kernel_name(
    const ::testing::TestParamInfo<const uniform::Kernel*>& info) {
  // Names with other characters than letters, digits and '_' are not
  // test names.
  std::string name = info.param->name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

}  // namespace test_support

#define KERNEL_TEST_SUITE(suite)                                          \
  class suite : public ::test_support::KernelTest {};                     \
  INSTANTIATE_TEST_SUITE_P(, suite,                                       \
                           ::testing::ValuesIn(uniform::built_kernels()), \
                           ::test_support::kernel_name)

namespace test_support {

// check (see reference/piece_check.h) on bytes_at_every_offset's piece, in
// both line states: empty when the kernel agrees in both, else what
// differs and on which bytes.
inline std::string mismatch_at_every_offset(
    std::string (*check)(const uniform::Kernel&, std::string_view, bool),
    const uniform::Kernel& kernel, std::string_view bytes, char filler,
    char separator, bool trigger) {
  const std::string piece =
      bytes_at_every_offset(bytes, filler, separator, trigger);
  for (const bool continues_line : {false, true}) {
    const std::string m = check(kernel, piece, continues_line);
    if (!m.empty()) {
      return m + " on " + ::testing::PrintToString(std::string(bytes)) +
             " amid '" + filler + "', trigger " + std::to_string(trigger);
    }
  }
  return {};
}

}  // namespace test_support
