// The pipeline, with each kernel, at several thread counts and piece sizes,
// held byte for byte to the plain sentence loop.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/kernel_test.h"
#include "support/normalise_in_memory.h"
#include "support/test_texts.h"

namespace {

using test_support::Normalised;

const std::size_t piece_sizes[] = {
    1, 2, 3, 5, 16, 37, 64, 1000, uniform::PipelineOptions::default_piece_size};
const unsigned thread_counts[] = {1, 2, 5};

KERNEL_TEST_SUITE(Differential);

void expect_all_match(const uniform::Kernel& kernel, const std::string& input,
                      const std::string& what) {
  const Normalised want = test_support::reference(input);
  for (std::size_t piece_size : piece_sizes) {
    for (unsigned threads : thread_counts) {
      const uniform::PipelineOptions options{threads, piece_size, &kernel};
      ASSERT_TRUE(test_support::pipeline(input, options) == want)
          << what << ": piece size " << piece_size << ", " << threads
          << " threads";
    }
  }
  // Words longer than a piece held, not cut back, for an output that
  // cannot take bytes back.
  for (std::size_t piece_size : {1u, 5u, 64u}) {
    const uniform::PipelineOptions options{2, piece_size, &kernel};
    ASSERT_TRUE(test_support::pipeline(input, options,
                                       test_support::Sink::append_only) == want)
        << what << ": an append-only output, piece size " << piece_size;
  }
}

TEST_P(Differential, AdversarialInputs) {
  const auto inputs = test_support::adversarial_inputs();
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    expect_all_match(kernel(), inputs[i],
                     "adversarial input " + std::to_string(i));
  }
}

TEST_P(Differential, RandomInputs) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 60; ++round) {
    const std::size_t size = std::uniform_int_distribution<std::size_t>(
        0, round < 40 ? 200 : 20000)(rng);
    expect_all_match(kernel(), test_support::random_input(rng, size),
                     "random input " + std::to_string(round));
  }
}

}  // namespace
