// Whether the system's files are text streams.
#pragma once

namespace uniform::platform {

// Whether the input, the output file and standard output are text streams
// that translate line ends (see io/text_mode.h) or pass every byte unchanged.
#ifdef _WIN32
inline constexpr bool text_mode = true;
#else
inline constexpr bool text_mode = false;
#endif

}  // namespace uniform::platform
