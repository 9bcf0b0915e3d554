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
    const unsigned n = 100 * WayChoice::look_again;
    const unsigned by_lists = run(choice, 3, n, lists, patch);
    // The slower way once in look_again pieces.
    EXPECT_EQ(lists_faster ? n - by_lists : by_lists,
              n / WayChoice::look_again);
  }
}

TEST(WayChoice, FollowsAChangeOfTheFasterWay) {
  WayChoice choice;
  run(choice, 7, 10 * WayChoice::look_again, 1.0, 1.5);
  run(choice, 7, 20 * WayChoice::look_again, 2.0, 1.0);
  const unsigned n = 10 * WayChoice::look_again;
  EXPECT_EQ(run(choice, 7, n, 2.0, 1.0), n / WayChoice::look_again);
}

TEST(WayChoice, OneSlowPieceDoesNotTurnIt) {
  WayChoice choice;
  run(choice, 0, 10 * WayChoice::look_again, 1.0, 1.2);
  choice.record(0, WayChoice::lists, 100.0);  // its thread was interrupted
  const unsigned n = WayChoice::look_again - 1;
  EXPECT_EQ(run(choice, 0, n, 1.0, 1.2), n - 1);
}

TEST(WayChoice, EachDensityClassChoosesAlone) {
  WayChoice choice;
  const unsigned n = 10 * WayChoice::look_again;
  run(choice, WayChoice::class_of(0), n, 2.0, 1.0);
  run(choice, WayChoice::class_of(64), n, 1.0, 2.0);
  EXPECT_EQ(run(choice, WayChoice::class_of(0), n, 2.0, 1.0),
            n / WayChoice::look_again);
  EXPECT_EQ(run(choice, WayChoice::class_of(64), n, 1.0, 2.0),
            n - n / WayChoice::look_again);
  EXPECT_LT(WayChoice::class_of(64), WayChoice::classes);
}

}  // namespace
