// Why a call on the system failed, in words that read the same on every
// system.
#pragma once

#include <cstdint>
#include <string>

namespace uniform::platform {

// The system's code for why the last call on this thread failed, and the
// text for a code, worded as the C library words it ("No such file or
// directory"), so that messages read the same on every system.
std::uint32_t last_error();
std::string error_text(std::uint32_t code);

}  // namespace uniform::platform
