// The predicate the word scanner asks about every byte.
#pragma once

#include "rules/language_res.h"

// <windows.h> defines TRUE and FALSE as macros of the same values: they are
// set aside while the names below are declared and put back after, so that
// the header goes with it in either order, and TRUE is 1 and FALSE 0
// whichever of the two a use finds.
#pragma push_macro("TRUE")
#pragma push_macro("FALSE")
#undef TRUE
#undef FALSE

namespace uniform {

inline constexpr int TRUE = 1;
inline constexpr int FALSE = 0;

constexpr int is_letter(char c) { return letter(c) != 0 ? TRUE : FALSE; }

}  // namespace uniform

#pragma pop_macro("TRUE")
#pragma pop_macro("FALSE")
