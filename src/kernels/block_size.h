// The kernels' unit of work: a block of bytes, a bit each in a 64-bit mask.
#pragma once

#include <cstddef>

namespace uniform {

inline constexpr std::size_t block = 64;

}  // namespace uniform
