// The choice between the lists and copy-and-patch by their times
// (kernels/label_lists.h): both ways are tried first, the faster is kept,
// the other is looked at again now and then, and one slow piece does not
// turn the choice.
#include <gtest/gtest.h>

#include "kernels/label_lists.h"

namespace {

using uniform::label_lists::WayChoice;

// Runs n pieces of class c, each way costing what cost says, and counts
// the pieces that went by the lists.
unsigned run(WayChoice& choice, unsigned c, unsigned n, double lists_cost,
             double patch_cost) {
  unsigned by_lists = 0;
  for (unsigned i = 0; i < n; ++i) {
    const WayChoice::Way way = choice.pick(c);
    by_lists += way == WayChoice::lists;
    choice.record(c, way, way == WayChoice::lists ? lists_cost : patch_cost);
  }
  return by_lists;
}

TEST(WayChoice, TriesBothWaysFirstThenKeepsTheFaster) {
  for (const bool lists_faster : {true, false}) {
    WayChoice choice;
    const double fast = 1.0, slow = 1.3;
    const double lists = lists_faster ? fast : slow;
    const double patch = lists_faster ? slow : fast;
    constexpr unsigned first = 2 * WayChoice::first_samples;
    EXPECT_EQ(run(choice, 3, first, lists, patch), first / 2);
    const unsigned every = WayChoice::looks_after(slow / fast);
    const unsigned n = 100 * every;
    const unsigned by_lists = run(choice, 3, n, lists, patch);
    EXPECT_EQ(lists_faster ? n - by_lists : by_lists, 100u);
  }
}

TEST(WayChoice, LooksAgainTheLessTheSlowerTheOtherWay) {
  EXPECT_EQ(WayChoice::looks_after(1.0), WayChoice::look_again);
  EXPECT_LT(WayChoice::looks_after(1.3), WayChoice::looks_after(2.0));
  // What looking costs stays under half a percent of the faster way's time.
  for (const double slower : {1.01, 1.1, 1.5, 2.0, 3.0, 10.0}) {
    EXPECT_LT((slower - 1) / WayChoice::looks_after(slower), 0.005) << slower;
  }
  // And it looks again within some thousands of pieces however slow.
  EXPECT_EQ(WayChoice::looks_after(1e9), WayChoice::looks_after(16));
}

TEST(WayChoice, FollowsAChangeOfTheFasterWay) {
  WayChoice choice;
  run(choice, 7, 10 * WayChoice::looks_after(1.5), 1.0, 1.5);
  run(choice, 7, 20 * WayChoice::looks_after(2.0), 2.0, 1.0);
  const unsigned n = 10 * WayChoice::looks_after(2.0);
  EXPECT_EQ(run(choice, 7, n, 2.0, 1.0), 10u);
}

TEST(WayChoice, OneSlowPieceDoesNotTurnIt) {
  WayChoice choice;
  run(choice, 0, 10 * WayChoice::looks_after(1.2), 1.0, 1.2);
  choice.record(0, WayChoice::lists, 100.0);  // its thread was interrupted
  // All by the lists but for one look at the other way at most.
  const unsigned n = WayChoice::look_again;
  EXPECT_GE(run(choice, 0, n, 1.0, 1.2), n - 1);
}

TEST(WayChoice, EachDensityClassChoosesAlone) {
  WayChoice choice;
  const unsigned n = 10 * WayChoice::looks_after(2.0);
  run(choice, WayChoice::class_of(0), n, 2.0, 1.0);
  run(choice, WayChoice::class_of(64), n, 1.0, 2.0);
  EXPECT_EQ(run(choice, WayChoice::class_of(0), n, 2.0, 1.0), 10u);
  EXPECT_EQ(run(choice, WayChoice::class_of(64), n, 1.0, 2.0), n - 10);
  EXPECT_LT(WayChoice::class_of(64), WayChoice::classes);
}

}  // namespace
