// The predicate the word scanner asks about every byte.
#pragma once

#include "rules/language_res.h"

namespace uniform {

inline constexpr int TRUE = 1;
inline constexpr int FALSE = 0;

constexpr int is_letter(char c) { return letter(c) != 0 ? TRUE : FALSE; }

}  // namespace uniform
