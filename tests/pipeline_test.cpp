// How many threads the pipeline runs: another only while every thread is
// normalising, and the output the same whatever the count.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "kernels/kernel.h"
#include "pieces/call_in.h"
#include "support/normalise_in_memory.h"

namespace {

struct CallInCase {
  uniform::ThreadsAndTurns now;
  bool another;
  const char* what;
};

TEST(CallIn, AnotherThreadOnlyWhileEveryThreadIsNormalising) {
  const CallInCase cases[] = {
      {{false, false, 2, 15}, true, "neither turn wanted"},
      {{true, false, 2, 15}, false, "a thread reads or waits to"},
      {{false, true, 2, 15}, false, "the next piece waits to be written"},
      {{true, true, 2, 15}, false, "both turns wanted"},
      {{false, false, 15, 15}, false, "as many threads as the run may have"},
      {{false, false, 14, 15}, true, "one short of the most"},
      {{false, false, 2, 2}, false, "two threads at most"},
  };
  for (const CallInCase& c : cases) {
    EXPECT_EQ(uniform::another_thread(c.now), c.another) << c.what;
  }
}

// A kernel that holds each piece until three threads hold one, or a while
// has passed: the reads and writes, in memory, take next to nothing beside
// it, so the run must call in threads to keep the write going.
struct SlowKernel {
  static bool normalise(std::string_view piece, bool continues_line,
                        uniform::PieceBuffer& out) {
    std::unique_lock lock(mutex);
    threads.insert(std::this_thread::get_id());
    ++inside;
    most_inside = std::max(most_inside, inside);
    changed.notify_all();
    changed.wait_for(lock, std::chrono::milliseconds(20),
                     [] { return inside >= 3; });
    --inside;
    lock.unlock();
    uniform::normalise_piece(uniform::reference_kernel, piece, continues_line,
                             out);
    return true;
  }

  static void reset() {
    std::lock_guard lock(mutex);
    threads.clear();
    inside = 0;
    most_inside = 0;
  }

  static inline std::mutex mutex;
  static inline std::condition_variable changed;
  static inline std::set<std::thread::id> threads;
  static inline unsigned inside = 0;
  static inline unsigned most_inside = 0;
};

const uniform::Kernel slow_kernel{"slow", &SlowKernel::normalise, nullptr};

std::string text_of_pieces(std::size_t pieces, std::size_t piece_size) {
  std::string text;
  while (text.size() < pieces * piece_size) {
    text += "Em 2005, ver www.x.pt ou a@b.pt: 12:30 fim.\n";
  }
  return text;
}

TEST(Pipeline, ASlowKernelBringsInMoreThreads) {
  SlowKernel::reset();
  const std::string input = text_of_pieces(64, 1000);
  const uniform::PipelineOptions options{4, 1000, &slow_kernel};
  EXPECT_TRUE(test_support::pipeline(input, options) ==
              test_support::reference(input));
  EXPECT_GE(SlowKernel::most_inside, 3u);
  EXPECT_LE(SlowKernel::threads.size(), 4u);
}

TEST(Pipeline, NoMoreThreadsThanTheRunMayHave) {
  SlowKernel::reset();
  const std::string input = text_of_pieces(32, 1000);
  const uniform::PipelineOptions options{2, 1000, &slow_kernel};
  EXPECT_TRUE(test_support::pipeline(input, options) ==
              test_support::reference(input));
  EXPECT_EQ(SlowKernel::threads.size(), 2u);
  EXPECT_EQ(SlowKernel::most_inside, 2u);
}

}  // namespace
