// The letter set's header after <windows.h>, whose TRUE and FALSE macros
// stand where the header declares its own: it compiles, and either gives
// the same values.
#include <gtest/gtest.h>
#include <windows.h>

#include "rules/is_letter.h"

namespace {

TEST(WindowsHeader, TrueAndFalseKeepTheirValuesAfterWindowsH) {
  EXPECT_EQ(uniform::is_letter('a'), TRUE);
  EXPECT_EQ(uniform::is_letter(' '), FALSE);
  EXPECT_EQ(uniform::is_letter('\xE1'), 1);
}

}  // namespace
