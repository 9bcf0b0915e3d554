// Advice to the system on memory the library is about to fill.
#pragma once

#include <cstddef>

namespace uniform::platform {

// data[0, n) is about to be written whole, once, by several threads: where
// the system backs memory with large pages on request, it is asked to, so
// that the writes take a fault each 2 MiB rather than each 4 KiB. Advice
// only: nothing changes where it is not taken.
void expect_filled(char* data, std::size_t n);

}  // namespace uniform::platform
