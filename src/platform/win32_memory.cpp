#include "platform/memory.h"

namespace uniform::platform {

// Large pages on Windows need a privilege that processes lack by default.
void expect_filled(char*, std::size_t) {}

}  // namespace uniform::platform
